#pragma once

#include "ui/devicetabledialog.h"

#include <QString>

#include <vector>

class Config;

// "Устройства на связи": the devices a pre-flight check found online, each with the
// name its server reports, to be saved as a configuration of their own.
class OnlineDevicesDialog : public DeviceTableDialog {
    Q_OBJECT
public:
    // online: the configuration of the online devices (kept by the caller); names: the
    // reported name of each of its devices, in its order.
    OnlineDevicesDialog(Config& online, std::vector<QString> names, QWidget* parent = nullptr);
};
