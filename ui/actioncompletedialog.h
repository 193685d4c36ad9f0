#pragma once

#include "ui/devicetabledialog.h"

#include <QDialog>

class FailedDevicesDialog;
class QLabel;

// "Результат рассылки": the outcome of a command or an upload, with the attention
// row and "Подробнее" when devices failed.
class ActionCompleteDialog : public QDialog {
    Q_OBJECT
public:
    // summary: the action's text, or empty for "Рассылка на устройства завершена.";
    // a "%1" in it becomes the number of devices that succeeded.
    ActionCompleteDialog(QWidget* parent, const QString& summary, int succeeded = 0);
    void setFailed(FailedDevicesDialog* failed);

public slots:
    void on_showFaliedDevices_clicked();

private:
    QLabel* aboutLabel;
    Attention_row attention;
    FailedDevicesDialog* failed = nullptr;
    int succeeded;
};
