#pragma once

#include <QDialog>

class Config;
class Enumerate;
class Enumerated;
class QSortFilterProxyModel;

namespace Ui {
class EditDeviceDialog;
}

// Asks for a new device or changes one: its server, IMEI, PIN and comment. It
// also shows the devices connected to the chosen server (asked from the server
// while the dialog is open), from which many can be ticked and added at once.
// The dialog only collects the fields; once it was accepted, apply() checks
// them and changes the configuration.
class EditDeviceDialog : public QDialog {
    Q_OBJECT
public:
    // device: the device to change, or -1 for a new one.
    EditDeviceDialog(Config& config, int device, QWidget* parent = nullptr);
    ~EditDeviceDialog() override;

    // Validates the fields and replaces the device, or adds the typed device or,
    // after the user's confirmation, every ticked device of the server's list.
    // Throws Err with the user's message; a refusal while adding many stops the
    // adding and keeps the devices added before it.
    void apply();

    Enumerated& serverDevices() const { return *listModel; }
    QSortFilterProxyModel* serverDevicesProxy() const { return listProxy; }

private slots:
    void on_serverComboBox_currentIndexChanged(int index);
    void on_refreshButton_clicked();
    void on_deviceFilter_textEdited(const QString& text);
    void on_checkAll_clicked();
    void on_uncheckAll_clicked();
    void showError(const QString& message);
    void updateCounters();

private:
    void startEnumeration();
    int chosenServer() const;

    Ui::EditDeviceDialog* ui;
    Config& config;
    int device;
    Enumerated* listModel;
    Enumerate* enumerate;
    QSortFilterProxyModel* listProxy;
};
