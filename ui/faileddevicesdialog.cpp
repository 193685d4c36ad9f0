#include "ui/faileddevicesdialog.h"

#include "config/config.h"
#include "ui/result_table.h"

#include <QBrush>
#include <QColor>

FailedDevicesDialog::FailedDevicesDialog(Result_model* model, QWidget* parent)
    : DeviceTableDialog(parent) {
    setWindowTitle(tr("Ошибки"));
    build(QStringLiteral(":/images/warning.png"), tr("Устройства с ошибками"), new Result_table(model, this),
          nullptr);
}

int FailedDevicesDialog::rowCount() const {
    return table().model_().rowCount();
}

Result_model* FailedDevicesDialog::make_model(Config& failed) {
    Extra_column error;
    error.header = tr("Сообщение об ошибке");
    error.tooltip = tr("В этом столбце отображается причина, по которой работа с\n"
                       "соответствующим устройством завершилась неудачно.");
    error.after_comment = true;
    error.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    error.foreground = QBrush(QColor(128, 0, 0));
    error.value = [](const Device& d, QVariant&) { return d.error; };
    return new Result_model(failed, {error});
}
