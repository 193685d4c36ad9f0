#pragma once

#include "ui/devicetabledialog.h"

class Config;
class Result_model;

// "Ошибки": the devices that failed, each with the reason ("Сообщение об ошибке").
class FailedDevicesDialog : public DeviceTableDialog {
    Q_OBJECT
public:
    FailedDevicesDialog(Result_model* model, QWidget* parent = nullptr);
    int rowCount() const;

    // The model of a failed-devices table over `failed` (kept by the caller).
    static Result_model* make_model(Config& failed);
};
