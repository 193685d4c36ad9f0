/*
 * Lists the devices that answered an information request in a device table with one extra column
 * per requested sensor, and links to the failed-devices dialog through an attention row that shows
 * how many failed.
 */
#include "ui/collectedinfodialog.h"

#include "config/config.h"
#include "ui/faileddevicesdialog.h"
#include "ui/table_devices.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

CollectedInfoDialog::CollectedInfoDialog(Config& answered, const Param_list& params, QWidget* parent)
    : DeviceTableDialog(parent) {
    setWindowTitle(tr("Собранная информация"));
    std::vector<Device_column> columns;
    for (const auto& p : params) {
        const Param* param = p.get();
        // The value's text and its sort value, from one decoding.
        const auto decode = [param](const Device& d, QVariant& sort) {
            if (param->index >= uint32_t(d.values.size())) {
                qDebug() << "warning, index out of range";
                return QString();
            }
            return param->format_value(d.values[int(param->index)], sort);
        };
        Device_column c;
        c.header = param->name;
        c.alignment = Qt::AlignHCenter;
        c.text = [decode](const Device& d) {
            QVariant sort;
            return decode(d, sort);
        };
        c.sort_key = [decode](const Device& d) {
            QVariant sort;
            decode(d, sort);
            return sort;
        };
        columns.push_back(std::move(c));
    }
    // The columns are set on the answered configuration's model before the table is built on it.
    answered.devices_model().set_extra_columns(std::move(columns), {});
    attention.build(this);
    build(QStringLiteral(":/images/info-button.png"), tr("Информация об устройствах"),
          new Table_devices(answered, this), attention.widget);
}

void CollectedInfoDialog::setFailed(FailedDevicesDialog* failed_) {
    failed = failed_;
    // Shows the failed dialog's row count at the moment of the call; failed_ must not be null,
    // since it is read at once.
    attention.show_count(failed->rowCount());
}

void CollectedInfoDialog::on_showFaliedDevices_clicked() {
    if (failed)
        failed->exec();
}
