#pragma once

#include "operations/campaign_safety.h"

#include <QDialog>

class QPushButton;

// After a campaign's pilot wave: its figures, the verdict of its gate and its failures by
// class and reason, and the question whether the campaign goes on. "Продолжить кампанию"
// accepts, "Остановить кампанию" rejects; the default is to stop when the pilot failed.
class PilotDialog : public QDialog {
    Q_OBJECT
public:
    PilotDialog(const Pilot_verdict& verdict, QWidget* parent = nullptr);

    QPushButton* continueButton() const { return continue_button; }
    QPushButton* stopButton() const { return stop_button; }

private:
    QPushButton* continue_button = nullptr;
    QPushButton* stop_button = nullptr;
};
