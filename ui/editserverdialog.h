#pragma once

#include <QDialog>

class Config;

namespace Ui {
class EditServerDialog;
}

// Asks for a new server or changes one: address and port, an optional login
// with password, and a description. The dialog only collects the fields; once
// it was accepted, apply() checks them and changes the configuration.
class EditServerDialog : public QDialog {
    Q_OBJECT
public:
    // index: the server to change, or -1 for a new one.
    EditServerDialog(Config& config, int index, QWidget* parent = nullptr);
    ~EditServerDialog() override;

    // Validates the fields and adds or replaces the server; false when an existing
    // server would stay as it is. Throws Err with the user's message when a field
    // is wrong or the server is a duplicate (the faulty field then has the focus).
    bool apply();

    // OK: apply() and close; after an error the dialog stays open with what was typed.
    // Nothing changed closes it as cancelled.
    void accept() override;

private slots:
    void on_withAuth_stateChanged(int state);
    void on_ipEdit_textChanged(const QString& text);

private:
    Ui::EditServerDialog* ui;
    Config& config;
    int index;
};
