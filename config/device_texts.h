#pragma once

#include <QString>

// The general explanation of the IMEI (context "device") that the device tables of
// the configuration and of a server's device list append to the tooltip of their
// IMEI column.
QString device_imei_explanation();
