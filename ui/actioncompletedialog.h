#pragma once

#include "operations/campaign_run.h"
#include "ui/devicetabledialog.h"

#include <QDialog>

class Config;
class FailedDevicesDialog;
class QLabel;
class QPushButton;

// "Результат рассылки": the outcome of a command or an upload, with the attention
// row and "Подробнее" when devices failed.
class ActionCompleteDialog : public QDialog {
    Q_OBJECT
public:
    // summary: the action's text, or empty for "Рассылка на устройства завершена.";
    // a "%1" in it becomes the number of devices that succeeded. heading: how the run
    // ended, or empty for "Рассылка завершена".
    ActionCompleteDialog(QWidget* parent, const QString& summary, int succeeded = 0,
                         const QString& heading = QString());
    // The run's devices by class, under the summary, and after them `whole` (a line on the
    // whole campaign) unless empty; the attention row then counts the failures apart from
    // the devices never started.
    void setCounts(const Run_counts& counts, const QString& whole = QString());
    void setFailed(FailedDevicesDialog* failed);
    // The trackers an upload sent nothing: their number, and "Список" opens their list.
    void setSkipped(FailedDevicesDialog* skipped);
    // The run's journal: "Отчёт…" writes the campaign's report from it and opens it.
    void setJournal(const QString& path);

public slots:
    void on_showFaliedDevices_clicked();
    void on_showSkippedDevices_clicked();
    void on_reportButton_clicked();

private:
    QLabel* aboutLabel;
    QLabel* countsLabel;
    Run_counts counts;
    bool has_counts = false;
    Attention_row attention;
    FailedDevicesDialog* failed = nullptr;
    QWidget* skippedRow;
    QLabel* skippedLabel;
    FailedDevicesDialog* skipped = nullptr;
    QPushButton* reportButton;
    QString journal;
    int succeeded;
};
