/*
 * Builds the about dialog from its designer form. It shows a 40-pixel info icon scaled to the
 * screen's pixel ratio and fills the text browser with aboutText(). OK accepts the dialog.
 */
#include "ui/aboutdialog.h"
#include "ui_aboutdialog.h"

#include "app/version.h"
#include "ui/icons.h"

namespace {
// QT_TRANSLATE_NOOP only marks the text for translation in the AboutDialog context; tr() in
// aboutText() translates it at run time.
const char release_date[] = QT_TRANSLATE_NOOP("AboutDialog", "13 марта 2023");
} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::AboutDialog) {
    ui->setupUi(this);
    ui->iconLabel->setPixmap(
        icon_pixmap(QStringLiteral(":/images/info-button.png"), 40, devicePixelRatioF()));
    ui->textBrowser->setHtml(aboutText());
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

AboutDialog::~AboutDialog() {
    delete ui;
}

QString AboutDialog::aboutText() {
    const QString release = tr(release_date);
    const QString year = release.right(4);
    // Each translated or program text is HTML-escaped before it is joined with the fixed markup,
    // so a character such as « or & cannot break the page.
    return QLatin1String("<h2>Zelvo TQ Upload</h2><p>") +
           tr("Программа предназначена для массового взаимодействия с устройствами, подключенными к серверу "
              "«zelvo_tq_server».")
               .toHtmlEscaped() +
           QLatin1String("</p><p>") +
           tr("%1, версия %2 (%3), сборка %4 %5")
               .arg(QLatin1String(zelvo::program_name), QLatin1String(zelvo::program_version), release,
                    QLatin1String(__DATE__), QLatin1String(__TIME__))
               .toHtmlEscaped() +
           QLatin1String("</p><hr><p>") +
           tr("© %1 %2").arg(year, QLatin1String(zelvo::organisation_name)).toHtmlEscaped() +
           QLatin1String("</p>");
}
