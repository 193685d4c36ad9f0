/*
 * Implements the server dialog. The constructor loads the fields of an existing server, or treats
 * an out-of-range index as a new server. Typing "host:port" in the address splits it into the
 * address and port fields. accept() runs apply() inside run_dialog_command, and closes as accepted
 * only when something changed. apply() checks the address, the port and the optional login
 * (non-empty, at most 31 UTF-8 bytes). It then adds or replaces the server, and any refusal by the
 * configuration is put on the address field.
 */
#include "ui/editserverdialog.h"
#include "ui_editserverdialog.h"

#include "app/err.h"
#include "app/validators.h"
#include "config/config.h"
#include "ui/field_check.h"
#include "ui/icons.h"

#include <QPushButton>

#include <algorithm>

namespace {
// The login name travels in a 31-byte field of the login message.
constexpr int max_login_bytes = 31;
} // namespace

EditServerDialog::EditServerDialog(Config& config_, int index_, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::EditServerDialog)
    , config(config_)
    , index(index_) {
    ui->setupUi(this);
    ui->headerIcon->setPixmap(icon_pixmap(QStringLiteral(":/images/server.png"), 32, devicePixelRatioF()));
    // The login rows line up with the other rows of the form.
    const int labels =
        std::max({ui->ipLabel->sizeHint().width(), ui->aboutLabel->sizeHint().width(),
                  ui->usernameLabel->sizeHint().width(), ui->passwordLabel->sizeHint().width()});
    for (QLabel* label : {ui->ipLabel, ui->aboutLabel, ui->usernameLabel, ui->passwordLabel})
        label->setMinimumWidth(labels);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &EditServerDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const bool editing = index >= 0 && index < int(config.servers().size());
    if (editing) {
        setWindowTitle(tr("Изменение параметров сервера"));
        ui->headerLabel->setText(tr("Изменение сервера"));
        const Server& s = config.servers()[size_t(index)];
        ui->ipEdit->setText(s.address);
        ui->portedit->setText(QString::number(s.port));
        // The box is ticked when either a name or a password is stored, so a password-only server
        // still shows its fields.
        ui->withAuth->setChecked(!s.username.isEmpty() || !s.password.isEmpty());
        ui->usernameEdit->setText(s.username);
        ui->passwordEdit->setText(s.password);
        ui->aboutEdit->setPlainText(s.notes);
    } else {
        index = -1;
        setWindowTitle(tr("Добавление нового сервера"));
        ui->headerLabel->setText(tr("Новый сервер"));
    }
    // setChecked signals only on a change, so the unticked case (adding, or no login stored) is
    // settled here.
    ui->authWidget->setVisible(ui->withAuth->isChecked());
    ui->ipEdit->setFocus();
}

EditServerDialog::~EditServerDialog() {
    delete ui;
}

void EditServerDialog::on_withAuth_stateChanged(int state) {
    ui->authWidget->setVisible(state == Qt::Checked);
}

void EditServerDialog::on_ipEdit_textChanged(const QString& text) {
    // "host:port" typed or pasted into the address goes into the two fields.
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    ui->portedit->setText(text.mid(colon + 1));
    ui->ipEdit->setText(text.left(colon));
    ui->portedit->setFocus();
}

void EditServerDialog::accept() {
    bool changed = false;
    // On failure the error was already shown and the dialog stays open with what was typed.
    if (!run_dialog_command(0x1F03,
                            QCoreApplication::translate("servers", "Недостаточно памяти для нового сервера."),
                            this, [this, &changed] { changed = apply(); }))
        return;
    if (changed)
        QDialog::accept();
    else
        reject();
}

bool EditServerDialog::apply() {
    Server s;
    s.address = ui->ipEdit->text();
    read_field(ui->ipEdit, [&] { require_text(s.address, tr("Адрес")); });
    s.port = read_field(ui->portedit, [&] { return read_port(ui->portedit->text(), tr("Порт")); });
    // Unticked, the name and password stay empty, so whatever was typed in the hidden fields is
    // dropped.
    if (ui->withAuth->isChecked()) {
        s.username = ui->usernameEdit->text();
        s.password = ui->passwordEdit->text();
        // A server "with authorisation" and no login would be saved as one without it.
        read_field(ui->usernameEdit, [&] { require_text(s.username, tr("Логин")); });
        const int bytes = s.username.toUtf8().size();
        // The limit counts bytes, not characters. For example, 16 Cyrillic letters take 32 bytes
        // in UTF-8 and are refused.
        if (bytes > max_login_bytes)
            read_field(ui->usernameEdit, [&] {
                throw Err(tr("Логин «%1» слишком длинный: в кодировке UTF-8 он занимает %2 байт, а сервер "
                             "принимает логин не длиннее %3 байт.")
                              .arg(s.username, QString::number(bytes), QString::number(max_login_bytes)));
            });
    }
    s.notes = ui->aboutEdit->toPlainText();

    // A duplicate is the address's fault.
    if (index < 0) {
        read_field(ui->ipEdit, [&] { config.add_server(std::move(s)); });
        return true;
    }
    const Server& old = config.servers()[size_t(index)];
    // Every saved field is compared. An unchanged server returns false without touching the
    // configuration.
    if (old.address == s.address && old.port == s.port && old.username == s.username &&
        old.password == s.password && old.notes == s.notes)
        return false;
    read_field(ui->ipEdit, [&] { config.replace_server(index, std::move(s)); });
    return true;
}
