/*
 * Shows the devices of a given configuration with one extra column: the name the server reported
 * for each device, matched by the device's position in that configuration.
 */
#include "ui/onlinedevicesdialog.h"

#include "config/config.h"
#include "ui/table_devices.h"

#include <memory>

OnlineDevicesDialog::OnlineDevicesDialog(Config& online, std::vector<QString> names, QWidget* parent)
    : DeviceTableDialog(parent) {
    setWindowTitle(tr("Устройства на связи"));
    Device_column reported;
    reported.header = tr("Имя на сервере");
    reported.tooltip = tr("В этом столбце отображается имя, под которым сервер сообщил\n"
                          "об устройстве при проверке.");
    reported.alignment = Qt::AlignLeft;
    const auto shared = std::make_shared<const std::vector<QString>>(std::move(names));
    const Config* owner = &online;
    // The row's name is found from the device's offset in owner's device array, so names must
    // follow that order; a device past the end of names gets an empty cell. The shared pointer
    // keeps names alive in every copy of the lambda.
    reported.text = [shared, owner](const Device& d) {
        const size_t i = size_t(&d - owner->devices().data());
        return i < shared->size() ? (*shared)[i] : QString();
    };
    online.devices_model().set_extra_columns({}, {reported});
    build(QStringLiteral(":/images/radio.png"), tr("Устройства, которые сейчас на связи"),
          new Table_devices(online, this), nullptr);
}
