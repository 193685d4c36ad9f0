#pragma once

#include <QDialog>

class Config;
class Preflight;
class QLabel;
class QPushButton;
class QTableWidget;

// "Проверка перед операцией": what a finished pre-flight check found, one row per
// server of the configuration, the totals and the reasons of the servers that did not
// answer; "Только устройства на связи" shows those devices as a configuration to save,
// "Сохранить в CSV" writes one line per device.
class PreflightDialog : public QDialog {
    Q_OBJECT
public:
    // Both must outlive the dialog; the check must keep its listed but unconfigured
    // devices for the CSV to hold them.
    PreflightDialog(const Config& config, const Preflight& check, QWidget* parent = nullptr);

public slots:
    void on_keepOnline_clicked();
    void on_saveCsv_clicked();

private:
    const Config& config;
    const Preflight& check;
    QTableWidget* table = nullptr;
};

// Runs the pre-flight check of `config` under a progress dialog that can cancel it,
// then shows PreflightDialog; nothing is shown after a cancel.
void run_preflight(const Config& config, QWidget* parent);
