#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class AboutDialog;
}

// The program's name, purpose, version, release and build.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // The HTML shown in the text browser.
    static QString aboutText();

private:
    Ui::AboutDialog* ui;
};
