#pragma once

#include <QLoggingCategory>

// The program's debug lines, by area, so that a face can silence them by category
// ("zelvo.*.debug=false") and keep Qt's warnings. The engine has its own,
// "zelvo.engine".
Q_DECLARE_LOGGING_CATEGORY(protocol_debug) // "zelvo.protocol"
Q_DECLARE_LOGGING_CATEGORY(app_debug)      // "zelvo.app"
