#include "app/debug_categories.h"

// Defines the protocol and app logging categories that the header declares.
Q_LOGGING_CATEGORY(protocol_debug, "zelvo.protocol")
Q_LOGGING_CATEGORY(app_debug, "zelvo.app")
