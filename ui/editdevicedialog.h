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
    // after the user's confirmation, every ticked device of the server's list that
    // the configuration does not hold yet (the others are skipped and counted).
    // False when nothing was changed (the user declined, or every ticked device was
    // there already). Throws Err with the user's message, the faulty field focused;
    // a refusal while adding many keeps the devices added before it.
    bool apply();

    // OK: apply() and close; after an error the dialog stays open with what was
    // typed, unless devices were added before the error.
    void accept() override;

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
    // Ticks or clears the entries that pass the search field.
    void setShownChecked(bool checked);
    int chosenServer() const;

    Ui::EditDeviceDialog* ui;
    Config& config;
    int device;
    Enumerated* listModel;
    Enumerate* enumerate;
    QSortFilterProxyModel* listProxy;
};
