#include "ui/actioncompletedialog.h"

#include "ui/faileddevicesdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ActionCompleteDialog::ActionCompleteDialog(QWidget* parent, const QString& summary, int succeeded_)
    : QDialog(parent)
    , succeeded(succeeded_) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Результат рассылки"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        make_dialog_header(QStringLiteral(":/images/send.png"), tr("Рассылка завершена"), this));
    aboutLabel = new QLabel(summary.isEmpty() ? tr("Рассылка на устройства завершена.") : summary, this);
    aboutLabel->setObjectName(QStringLiteral("aboutLabel"));
    aboutLabel->setWordWrap(true);
    layout->addWidget(aboutLabel);
    attention.build(this);
    layout->addWidget(attention.widget);
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("container"));
    layout->addWidget(container, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(box);
    QMetaObject::connectSlotsByName(this);
    setMinimumWidth(460);
}

void ActionCompleteDialog::setFailed(FailedDevicesDialog* failed_) {
    failed = failed_;
    attention.show_count(failed->rowCount());
    if (aboutLabel->text().contains(QLatin1String("%1")))
        aboutLabel->setText(aboutLabel->text().arg(succeeded));
}

void ActionCompleteDialog::on_showFaliedDevices_clicked() {
    if (failed)
        failed->exec();
}
