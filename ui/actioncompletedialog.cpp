/*
 * Builds the result dialog of a run in code. The constructor lays out a heading, a summary, and
 * hidden rows for counts, the attention row, skipped devices and the report button, then wires the
 * named buttons with connectSlotsByName. The setters, called after construction, fill and reveal
 * those rows. setCounts must come before setFailed for the attention row to use the counts;
 * otherwise setFailed counts the failed dialog's rows.
 */
#include "ui/actioncompletedialog.h"

#include "app/err.h"
#include "app/version.h"
#include "config/config.h"
#include "operations/report.h"
#include "ui/config_files.h"
#include "ui/faileddevicesdialog.h"
#include "ui/icons.h"
#include "ui/message_boxes.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

ActionCompleteDialog::ActionCompleteDialog(QWidget* parent, const QString& summary, int succeeded_,
                                           const QString& heading)
    : QDialog(parent)
    , succeeded(succeeded_) {
    // Drops the context-help button from the title bar.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Результат рассылки"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_dialog_header(QStringLiteral(":/images/send.png"),
                                         heading.isEmpty() ? tr("Рассылка завершена") : heading, this));
    // Without a summary of its own an action's result says only that the run finished: under
    // the heading of a cancelled or stopped run that would contradict it.
    const bool run_finished = heading.isEmpty();
    aboutLabel = new QLabel(
        summary.isEmpty() && run_finished ? tr("Рассылка на устройства завершена.") : summary, this);
    aboutLabel->setObjectName(QStringLiteral("aboutLabel"));
    aboutLabel->setWordWrap(true);
    aboutLabel->setVisible(!aboutLabel->text().isEmpty());
    layout->addWidget(aboutLabel);
    countsLabel = new QLabel(this);
    countsLabel->setObjectName(QStringLiteral("countsLabel"));
    countsLabel->setWordWrap(true);
    countsLabel->hide();
    layout->addWidget(countsLabel);
    attention.build(this);
    layout->addWidget(attention.widget);
    // The trackers an upload read and sent nothing: no failures, listed apart.
    skippedRow = new QWidget(this);
    // The object name makes connectSlotsByName below wire this button to
    // on_showSkippedDevices_clicked.
    skippedRow->setObjectName(QStringLiteral("skippedWidget"));
    auto* skipped_layout = new QHBoxLayout(skippedRow);
    skipped_layout->setContentsMargins(0, 0, 0, 0);
    auto* skipped_icon = new QLabel(skippedRow);
    skipped_icon->setPixmap(icon_pixmap(QStringLiteral(":/images/info-button.png"), 24, devicePixelRatioF()));
    skippedLabel = new QLabel(skippedRow);
    skippedLabel->setObjectName(QStringLiteral("skippedLabel"));
    skippedLabel->setWordWrap(true);
    auto* skipped_button = new QPushButton(tr("Список"), skippedRow);
    skipped_button->setObjectName(QStringLiteral("showSkippedDevices"));
    skipped_button->setToolTip(tr("Устройства, которым файл не посылался, и почему."));
    skipped_button->setAutoDefault(false);
    skipped_layout->addWidget(skipped_icon);
    skipped_layout->addWidget(skippedLabel, 1);
    skipped_layout->addWidget(skipped_button);
    skippedRow->hide();
    layout->addWidget(skippedRow);
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("container"));
    // The stretch factor 1 gives any extra height to this empty container, keeping the rows above
    // at the top.
    layout->addWidget(container, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    reportButton = new QPushButton(tr("Отчёт…"), this);
    reportButton->setObjectName(QStringLiteral("reportButton"));
    reportButton->setToolTip(tr("Записать отчёт о кампании (одна страница HTML: итоги, причины отказов, "
                                "серверы) и открыть его в браузере."));
    reportButton->setAutoDefault(false);
    reportButton->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reportButton);
    buttons->addWidget(box, 1);
    layout->addLayout(buttons);
    // It must run after every named child exists; it connects the buttons named showSkippedDevices
    // and reportButton to their on_..._clicked slots.
    QMetaObject::connectSlotsByName(this);
    // A floor of 460 pixels, which setCounts may raise.
    setMinimumWidth(460);
}

void ActionCompleteDialog::setCounts(const Run_counts& counts_, const QString& whole) {
    counts = counts_;
    has_counts = true;
    // The classes of a verified upload only when it has such devices: the others read as before.
    QString classes = tr("Успешно: %1, отказ устройства: %2, нет связи: %3, не начато: %4")
                          .arg(counts.succeeded)
                          .arg(counts.refused)
                          .arg(counts.not_reached)
                          .arg(counts.not_started);
    // The unverified, awaiting and skipped classes are appended only when nonzero, so other runs
    // show just the four base classes.
    if (counts.unverified > 0)
        classes += tr(", не подтверждено: %1").arg(counts.unverified);
    if (counts.awaiting > 0)
        classes += tr(", ожидают подтверждения: %1").arg(counts.awaiting);
    if (counts.skipped > 0)
        classes += tr(", пропущено: %1").arg(counts.skipped);
    countsLabel->setText(classes + (whole.isEmpty() ? QString() : QLatin1Char('\n') + whole));
    countsLabel->show();
    // The counts are read as one line: the dialog is as wide as it, within the screen.
    const QMargins margins = layout()->contentsMargins();
    // Only the first line, the classes, is measured; the whole-campaign line may wrap.
    const int line =
        countsLabel->fontMetrics().horizontalAdvance(countsLabel->text().section(QLatin1Char('\n'), 0, 0));
    // New minimum = the larger of the current one and line width + side margins + 8, capped by the
    // width bounded_by_screen gives for twice the line. For example, a 500-pixel line with 9-pixel
    // margins asks for 526.
    setMinimumWidth(std::min(std::max(minimumWidth(), line + margins.left() + margins.right() + 8),
                             bounded_by_screen(this, QSize(line * 2, 100)).width()));
}

void ActionCompleteDialog::setFailed(FailedDevicesDialog* failed_) {
    failed = failed_;
    // With counts and no failures, the attention row tells what was left undone. not_started is
    // listed when nonzero or when nothing awaits, so awaiting 3 with not_started 0 shows only the
    // awaiting part.
    if (has_counts && counts.failures() == 0) {
        // No failure: the devices never started, and those whose verification was cut off.
        QStringList undone;
        if (counts.not_started > 0 || counts.awaiting == 0)
            undone << tr("не начато: %1").arg(counts.not_started);
        if (counts.awaiting > 0)
            undone << tr("ожидают подтверждения: %1").arg(counts.awaiting);
        attention.show_text(
            tr("Внимание! Не все устройства были обработаны, %1").arg(undone.join(QStringLiteral(", "))));
    } else
        attention.show_count(has_counts ? counts.failures() : failed->rowCount());
    // The "%1" of the summary becomes the number of devices that succeeded. Once replaced it is
    // gone, so a second call changes nothing.
    if (aboutLabel->text().contains(QLatin1String("%1")))
        aboutLabel->setText(aboutLabel->text().arg(succeeded));
}

void ActionCompleteDialog::setSkipped(FailedDevicesDialog* skipped_) {
    skipped = skipped_;
    // `skipped` must not be null; its row count is the number shown.
    skippedLabel->setText(tr("Пропущено (файл не посылался): %1").arg(skipped->rowCount()));
    skippedRow->show();
}

void ActionCompleteDialog::setJournal(const QString& path) {
    journal = path;
    // The report button appears only for a run with a journal; an empty path hides it again.
    reportButton->setVisible(!journal.isEmpty());
}

void ActionCompleteDialog::on_reportButton_clicked() {
    const QString name =
        ask_file_to_save(this, tr("В какой файл записать отчёт?"),
                         tr("Страницы HTML (*.html);;Все файлы (*.*)"), QStringLiteral("html"));
    // An empty name means the save dialog was cancelled.
    if (name.isEmpty())
        return;
    try {
        Report_options options;
        options.made_by = QStringLiteral("%1 %2").arg(QLatin1String(zelvo::program_title),
                                                      QLatin1String(zelvo::program_version));
        // The report is written from this run's one journal. An Err is shown in a box and the
        // browser is not opened.
        write_campaign_report({journal}, name, options);
    } catch (const Err& e) {
        error_box(e.message(), this);
        return;
    }
    // The URL is made from the absolute path, so a relative name from the save dialog still opens.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath()));
}

void ActionCompleteDialog::on_showFaliedDevices_clicked() {
    // Before setFailed the pointer is null and the click does nothing.
    if (failed)
        failed->exec();
}

void ActionCompleteDialog::on_showSkippedDevices_clicked() {
    if (skipped)
        skipped->exec();
}
