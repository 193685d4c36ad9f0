#include "ui/faileddevicesdialog.h"

#include "config/config.h"
#include "ui/table_devices.h"

#include <QBrush>
#include <QColor>

FailedDevicesDialog::FailedDevicesDialog(Config& failed, QWidget* parent)
    : DeviceTableDialog(parent) {
    setWindowTitle(tr("Ошибки"));
    Device_column error;
    error.header = tr("Сообщение об ошибке");
    error.tooltip = tr("В этом столбце отображается причина, по которой работа с\n"
                       "соответствующим устройством завершилась неудачно.");
    error.alignment = Qt::AlignLeft;
    error.foreground = QBrush(QColor(128, 0, 0));
    error.text = [](const Device& d) { return d.error; };
    failed.devices_model().set_extra_columns({}, {error});
    build(QStringLiteral(":/images/warning.png"), tr("Устройства с ошибками"),
          new Table_devices(failed, this), nullptr);
}

int FailedDevicesDialog::rowCount() const {
    return table().devices_model().rowCount();
}
