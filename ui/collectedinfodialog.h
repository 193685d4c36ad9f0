#pragma once

#include "config/param.h"
#include "ui/devicetabledialog.h"

#include <memory>

class Config;
class FailedDevicesDialog;

// "Собранная информация": the devices that answered, one column per requested sensor.
class CollectedInfoDialog : public DeviceTableDialog {
    Q_OBJECT
public:
    // answered: the devices that answered (kept by the caller); params: the columns.
    CollectedInfoDialog(Config& answered, const Param_list& params, QWidget* parent = nullptr);
    void setFailed(FailedDevicesDialog* failed);

public slots:
    void on_showFaliedDevices_clicked();

private:
    Attention_row attention;
    FailedDevicesDialog* failed = nullptr;
};
