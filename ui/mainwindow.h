#pragma once

#include "app/languages.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class ActionsForm;
class Config;
class ConfigTextForm;
class EditConfigForm;
class FleetDialog;
class QAction;

namespace Ui {
class MainWindow;
}

// The program's window: a column of command buttons, the logo, and three pages
// in a stacked widget (configuration editor, configuration text, actions form).
// Leaving the editor writes the configuration into the text view; leaving the
// text view reads the text back into the configuration, and the page is not
// left while that fails. The window owns the run-time language switch.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum Page { editor_page = 0, text_page = 1, actions_page = 2, no_page = 3 };

    explicit MainWindow(Config& config, QWidget* parent = nullptr);
    ~MainWindow() override; // stores the language setting

    int currentPage() const;
    ConfigTextForm* textForm() const { return textPage; }
    EditConfigForm* editorPage() const { return editPage; }
    ActionsForm* actionsFormPage() const { return actionsPage; }
    QAction* saveAction() const { return saveAct; }
    QAction* openAction() const { return openAct; }
    // The fleet view while it is open (it is not modal), else null.
    FleetDialog* fleetDialog() const { return fleetView; }
    // Whether the configuration differs from what was last loaded, saved or made new.
    bool isConfigModified() const;
    // The file last loaded or saved; empty for a new configuration.
    const QString& configFileName() const { return fileName; }

public slots:
    // The text view receives the configuration written as text; false (the
    // writer has explained why) leaves the text view as it was.
    bool syncConfigText();

private slots:
    void on_configUiButton_clicked();
    void on_configTextButton_clicked();
    void on_saveToFileButton_clicked();
    void on_loadFromFileButton_clicked();
    void on_settingsButton_clicked();
    void on_aboutButton_clicked();
    void on_actionsButton_clicked();
    void on_newConfigButton_clicked();
    void on_fleetButton_clicked();
    bool save();
    void load();
    void markEdited();
    void updateTitle();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void switchPage(int from, int to);
    bool applyConfigText();
    void applyLanguage();
    void constructPages();
    void setTitleAndLogo();
    // A minimum size at which no wrapped text (a navigation button's description, the
    // schedule's explanation) is cut: the layouts alone count such a text as one line.
    void fitMinimumSize();
    void retranslateActions();
    // The editor page's part in the two conversions.
    bool editorConfigText(QByteArray& out);
    void editorReload();
    // The configuration as it now stands counts as unchanged, kept in `file`.
    void setClean(const QString& file);
    // Before the configuration is replaced: true when it may go (unchanged, saved
    // now, or the user chose to discard it), false when the user cancelled.
    bool maySetConfigAside();
    // Leaving the editor for the actions page (or saving, any other `to`) while its
    // filter hides devices: says why that is refused and returns true.
    bool filterBlocks(int to);

    Ui::MainWindow* ui;
    Config& config;
    Translators translators;
    EditConfigForm* editPage = nullptr;
    ConfigTextForm* textPage = nullptr;
    ActionsForm* actionsPage = nullptr;
    QAction* saveAct = nullptr;
    QAction* openAct = nullptr;
    FleetDialog* fleetView = nullptr;
    QByteArray lastConfigText; // the text last taken from the text view, as UTF-8
    QString baseTitle;         // the form's translated title with the version
    QString fileName;
    bool edited = false;      // changed through the editor, the settings or the actions form
    QByteArray cleanDevfname; // the device file name is set by the actions form
};
