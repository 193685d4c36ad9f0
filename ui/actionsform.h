#pragma once

#include "operations/action.h"
#include "operations/campaign.h"
#include "operations/campaign_safety.h"
#include "operations/run_plan.h"
#include "operations/waves.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class Config;

namespace Ui {
class ActionsForm;
} // namespace Ui

// The text colour of the buttons whose commands destroy data on the devices.
inline const QColor destructive_text_colour{170, 20, 20};

// The page from which an operation on every device of the current configuration
// is started: the four commands, the upload of a file, the information
// collection, and the retry schedule that applies to all of them. Each operation
// runs in a modal progress dialog; the page is blocked until it is over.
class ActionsForm : public QWidget {
    Q_OBJECT
public:
    // Builds the upload action of a file role and runs the progress dialog with it.
    using Perform_upload = void (*)(ActionsForm& form);

    explicit ActionsForm(Config& config, QWidget* parent = nullptr);
    ~ActionsForm() override;

    void showDevicesCount();

    // The schedule as the engine takes it: seconds between passes and attempts per
    // pass; both 0 without a schedule.
    int32_t retryPeriodSeconds() const { return retry.period_s; }
    int32_t triesPerPeriod() const { return retry.tries; }

    // Index of the Russian plural form of n: 0 singular ("час"), 1 few ("часа"), 2 many ("часов").
    static int plural_form(int64_t n);

    // Applies the selected file role: writes the device file name into the
    // configuration and returns the open-dialog title and filter and the starter.
    // Throws Err when the typed device file name is not valid.
    void req_values(QString* title, QString* filter, Perform_upload& perform);

signals:
    // The form has changed the configuration (the sensor list).
    void updateConfig();

public slots:
    void on_rebootButton_clicked();
    void on_gnssColdButton_clicked();
    void on_clearBBButton_clicked();
    void on_toFactoryButton_clicked();
    void on_requestInfoButton_clicked();
    void on_preflightButton_clicked();
    void on_sendFileButton_clicked();
    void on_chooseFile_clicked();
    void chooseFile();
    void on_fileName_editingFinished();
    void on_filePath_editingFinished();
    void on_fileRoleCombo_currentIndexChanged(int index);
    void retrySheduleChanged();
    void changeTextDeclensions();
    void on_savePlanButton_clicked();
    void on_loadPlanButton_clicked();
    // The waves of the page as a list, with their devices in the configuration.
    void showWaves();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool check_devices();
    // A restart, a GNSS cold start or an upload to more devices than a handful asks first,
    // naming their number (plural forms of the question in `forms`).
    void run_command(uint8_t code);
    // The schedule of the fields as a campaign takes it (the group's tick aside).
    Campaign_schedule fields_schedule() const;
    // The upload of the selected role, the typed device file name and the chosen file.
    Campaign upload_campaign() const;
    void run_campaign(Campaign& campaign, const QString& count_question = QString());
    static void perform_upload(ActionsForm& form);
    // The campaign's safety settings as the fields of the page hold them.
    Campaign_safety safety() const;
    // The waves of the page's fields (their box aside), or why they are wrong.
    Err_or<Wave_plan> waves() const;
    // The upload's version and model checks and its verification as the page holds them, or
    // the message naming the wrong field.
    Err_or<void> apply_upload_check(Campaign& campaign) const;
    // The rising rate, the time plan and the retries by failure of the page, or why not.
    Err_or<Run_pace> pace() const;
    // The page's settings as a plan file holds them, and back.
    Run_plan plan() const;
    void show_plan(const Run_plan& plan);

    Ui::ActionsForm* ui;
    Config& config;
    QString path;
    Retry_schedule retry;
    // The user's own choice of retrying refused devices (a plan's or a click): a plan keeps it
    // even when it is the default.
    bool retry_refused_chosen = false;
};
