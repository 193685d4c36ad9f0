#include "ui/collectedinfodialog.h"

#include "config/config.h"
#include "ui/faileddevicesdialog.h"
#include "ui/result_table.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

CollectedInfoDialog::CollectedInfoDialog(Config& answered, const Param_list& params, QWidget* parent)
    : DeviceTableDialog(parent) {
    setWindowTitle(tr("Собранная информация"));
    std::vector<Extra_column> columns;
    for (const auto& p : params) {
        const Param* param = p.get();
        Extra_column c;
        c.header = param->name;
        c.value = [param](const Device& d, QVariant& sort) {
            if (param->index >= uint32_t(d.values.size())) {
                qDebug() << "warning, index out of range";
                return QString();
            }
            return param->format_value(d.values[int(param->index)], sort);
        };
        columns.push_back(std::move(c));
    }
    attention.build(this);
    build(QStringLiteral(":/images/info-button.png"), tr("Информация об устройствах"),
          new Result_table(new Result_model(answered, std::move(columns)), this), attention.widget);
}

void CollectedInfoDialog::setFailed(FailedDevicesDialog* failed_) {
    failed = failed_;
    attention.show_count(failed->rowCount());
}

void CollectedInfoDialog::on_showFaliedDevices_clicked() {
    if (failed)
        failed->exec();
}
