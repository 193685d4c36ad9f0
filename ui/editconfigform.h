#pragma once

#include <QByteArray>
#include <QModelIndex>
#include <QWidget>

#include <vector>

class Config;
class QPushButton;
class ServersListWidget;
class Table_devices;

namespace Ui {
class EditConfigForm;
}

// The configuration editor page: the servers as a row of blocks, the devices as
// a sortable, filterable table, and the commands that add, change and remove
// them through the server and device dialogs. The page always shows the
// configuration model; filtering only hides rows.
class EditConfigForm : public QWidget {
    Q_OBJECT
public:
    explicit EditConfigForm(Config& config, QWidget* parent = nullptr);
    ~EditConfigForm() override;

    // Rebuilds the server blocks from the model, shows the main page and emits uiChanged.
    void reload();
    // The configuration as text for the text view (the writer in view mode over the
    // table's rows); false when the writer refused (it has told the user why).
    bool configText(QByteArray& out);

    Table_devices* table() const { return tableDevices; }
    ServersListWidget* serversList() const { return servers; }

signals:
    // The device count may have changed, or the page was reloaded.
    void uiChanged();
    // The user changed the configuration through this page.
    void configEdited();

public slots:
    void newConfigSelected();
    void constructMainPage();
    void addNewServer();
    void editServer(int index);
    void removeServer(int index);
    void addNewDevice();
    void editDevice(int index);
    void removeDevice(int index);
    // Removes the devices (ascending indices) after one question naming their count.
    void removeDevices(const std::vector<int>& devices);
    // Moves the selected devices to a server the user chooses.
    void changeServerOfSelection();
    // Adds the devices of a spreadsheet (CSV) the user chooses, with their servers, after
    // one question that names the lines skipped and why.
    void importDevices();
    void checkCurrentDevicesCount();

private slots:
    void on_deviceFilterEdit_textChanged(const QString& text);
    void on_deviceFilterCombo_currentIndexChanged(int index);
    void on_addDeviceButton_clicked();
    void on_editDeviceButton_clicked();
    void on_removeDeviceButton_clicked();
    void onTableDevicesDoubleClicked(const QModelIndex& index);

private:
    void applyFilter();
    // Replaces the device list at once (one model reset): without the devices
    // `drop` marks, and without the server `drop_server` (when not -1), whose
    // later servers move down one number.
    void removeAtOnce(const std::vector<bool>& drop, int drop_server);

    Ui::EditConfigForm* ui;
    Config& config;
    ServersListWidget* servers;
    Table_devices* tableDevices;
    QPushButton* changeServerButton;
    QPushButton* importDevicesButton;
};
