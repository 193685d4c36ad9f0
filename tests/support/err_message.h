#pragma once

#include <QString>

#include <functional>

// The message of the Err that f throws, or "" when it throws none (another exception passes).
QString err_message(const std::function<void()>& f);
