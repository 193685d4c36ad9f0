#pragma once

#include "ui/devicetabledialog.h"

class Config;

// "Ошибки": the devices that failed, each with the reason ("Сообщение об ошибке").
class FailedDevicesDialog : public DeviceTableDialog {
    Q_OBJECT
public:
    // failed: the devices that failed (kept by the caller); its device model gets the
    // error column after the comment.
    explicit FailedDevicesDialog(Config& failed, QWidget* parent = nullptr);
    int rowCount() const;
};
