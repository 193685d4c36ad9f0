#pragma once

#include "config/config.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QSpinBox;

namespace Ui {
class ProgramSettingsDialog;
}

// Edits the configuration's operating parameters (each either its default or an
// explicit value), the protocol trace switch and the interface language.
// Accepted: the parameters and the language (current_language()) were changed.
// Closed as cancelled: nothing changed, or only the trace switch (applied at once).
class ProgramSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgramSettingsDialog(Config& config, QWidget* parent = nullptr);
    ~ProgramSettingsDialog() override;

private slots:
    void on_restoreDefaultsButton_clicked();
    void onAccept();

private:
    void buildTooltips();
    void apply();

    Ui::ProgramSettingsDialog* ui;
    Config& config;
    std::array<QCheckBox*, op_param_count> boxes;
    std::array<QSpinBox*, op_param_count> fields;
};
