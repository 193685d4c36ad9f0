/*
 * Checks the configuration's servers behind a progress dialog, then shows the result.
 * run_preflight starts a Preflight and shows progress while it runs. It opens the result dialog
 * only when every server is done, so a cancelled check shows nothing. PreflightDialog keeps
 * references to the configuration and the check, and both must outlive it; run_preflight keeps
 * both on its stack through exec. The dialog fills a table with one row per server and adds
 * totals, cut lists and errors. Its two buttons reach their slots through their object names.
 */
#include "ui/preflightdialog.h"

#include "config/config.h"
#include "operations/preflight.h"
#include "ui/config_files.h"
#include "ui/devicetabledialog.h"
#include "ui/message_boxes.h"
#include "ui/onlinedevicesdialog.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// For example, 3 and 10 give "Проверено серверов: 3 из 10."
QString progress_text(int done, int total) {
    return QCoreApplication::translate("PreflightDialog", "Проверено серверов: %1 из %2.")
        .arg(done)
        .arg(total);
}

} // namespace

PreflightDialog::PreflightDialog(const Config& config_, const Preflight& check_, QWidget* parent)
    : QDialog(parent)
    , config(config_)
    , check(check_) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Проверка перед операцией"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        make_dialog_header(QStringLiteral(":/images/search.png"), tr("Результат проверки"), this));

    const QStringList headers = preflight_report::headers();
    // One row per server, in the check's order, with the columns preflight_report defines.
    const int rows = int(check.servers().size());
    table = new QTableWidget(rows, headers.size(), this);
    table->setObjectName(QStringLiteral("serversTable"));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    const QBrush failed(QColor(128, 0, 0));
    for (int r = 0; r < rows; ++r) {
        const QStringList cells = preflight_report::row(config, check, size_t(r));
        const Preflight_server& s = check.servers()[size_t(r)];
        // A row counts as answered only when its server is done and answered; every cell of any
        // other row is dark red, with the server's error as its tooltip.
        const bool answered = s.done && s.answered();
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Numeric columns are right-aligned, the rest left.
            item->setTextAlignment((preflight_report::numeric_column(c) ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
            if (!answered) {
                item->setForeground(failed);
                item->setToolTip(s.error);
            }
            table->setItem(r, c, item);
        }
    }
    // Columns are sized here, before the dialog width below is computed from the header length.
    table->resizeColumnsToContents();
    layout->addWidget(table, 1);

    QStringList summary{preflight_report::totals(check)};
    summary += preflight_report::cut_lists(config, check);
    auto* totals = new QLabel(summary.join(QLatin1Char('\n')), this);
    totals->setObjectName(QStringLiteral("totalsLabel"));
    totals->setWordWrap(true);
    layout->addWidget(totals);
    const QStringList errors = preflight_report::errors(config, check);
    auto* reasons = new QLabel(errors.join(QLatin1Char('\n')), this);
    reasons->setObjectName(QStringLiteral("errorsLabel"));
    reasons->setWordWrap(true);
    reasons->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = reasons->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    reasons->setPalette(palette);
    // The red error label is hidden when there are no errors.
    reasons->setVisible(!errors.isEmpty());
    layout->addWidget(reasons);

    // Counts servers, not devices, whose online flag is set; the keep button is enabled when there
    // is at least one.
    int online = 0;
    for (const Preflight_server& s : check.servers())
        online += int(s.online);
    auto* buttons = new QHBoxLayout;
    auto* keep = new QPushButton(tr("Только устройства на связи"), this);
    keep->setObjectName(QStringLiteral("keepOnline"));
    keep->setIcon(QIcon(QStringLiteral(":/images/save.png")));
    keep->setToolTip(tr("Показать устройства, которые сейчас на связи, чтобы сохранить\n"
                        "их в новую конфигурацию (например, для операции только над ними)."));
    keep->setAutoDefault(false);
    keep->setEnabled(online > 0);
    auto* csv = new QPushButton(tr("Сохранить в CSV"), this);
    csv->setObjectName(QStringLiteral("saveCsv"));
    csv->setToolTip(tr("Записать по строке на устройство в файл CSV: адрес, порт, IMEI,\n"
                       "на связи yes/no/unknown, имя от сервера, в конфигурации yes/no."));
    csv->setAutoDefault(false);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->addWidget(keep);
    buttons->addWidget(csv);
    buttons->addWidget(box, 1);
    layout->addLayout(buttons);
    // Binds on_keepOnline_clicked and on_saveCsv_clicked through the object names set above, so it
    // must run after the buttons exist, and renaming a button cuts its slot off.
    QMetaObject::connectSlotsByName(this);

    // Wide enough for every column, tall enough for a few rows more than there are.
    const int width = table->horizontalHeader()->length() + table->verticalScrollBar()->sizeHint().width() +
                      2 * table->frameWidth() + layout->contentsMargins().left() +
                      layout->contentsMargins().right();
    // The width covers all columns, the scroll bar, both frame edges and the layout margins, with
    // at least 640; the height is fixed at 420.
    resize(std::max(width, 640), 420);
}

void PreflightDialog::on_keepOnline_clicked() {
    const auto& devices = config.devices();
    std::vector<QString> names;
    // Keeps only the devices the check finds online, and adds one reported name per kept device,
    // in the order the predicate accepts them.
    auto online = config.reduced_copy([&](const Device& d) {
        const size_t i = size_t(&d - devices.data());
        if (!check.is_online(i))
            return false;
        names.push_back(check.reported_name(i));
        return true;
    });
    // The reduced configuration is owned here and lives until the dialog closes.
    OnlineDevicesDialog dialog(*online, std::move(names), this);
    dialog.exec();
}

void PreflightDialog::on_saveCsv_clicked() {
    const QString name = ask_file_to_save(
        this, tr("В какой файл записать результат проверки?"),
        QCoreApplication::translate("FailedDevicesDialog", "Файлы CSV (*.csv);;Все файлы (*.*)"),
        QStringLiteral("csv"));
    // An empty name means the user cancelled the file choice.
    if (name.isEmpty())
        return;
    write_chosen_file(this, name, preflight_report::csv(config, check));
}

void run_preflight(const Config& config, QWidget* parent) {
    Preflight check(config);
    check.set_keep_unconfigured(true);
    const int total = int(config.servers().size());
    QProgressDialog progress(parent);
    progress.setObjectName(QStringLiteral("preflightProgress"));
    progress.setWindowTitle(QCoreApplication::translate("PreflightDialog", "Проверка серверов"));
    progress.setLabelText(progress_text(0, total));
    progress.setCancelButtonText(QCoreApplication::translate("PreflightDialog", "Отменить"));
    // With auto close and auto reset off, reaching the maximum does not close the dialog; the
    // finished signal closes it.
    progress.setRange(0, total);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumWidth(360);
    // Queued: the progress dialog runs the event loop inside setValue, which must not
    // happen inside the check's own handling of a finished server.
    QObject::connect(
        &check, &Preflight::progress, &progress,
        [&progress](int done, int all) {
            progress.setLabelText(progress_text(done, all));
            progress.setValue(done);
        },
        Qt::QueuedConnection);
    // Queued like progress, so the accept runs from the event loop once the check has finished.
    QObject::connect(&check, &Preflight::finished, &progress, &QDialog::accept, Qt::QueuedConnection);
    // The cancel button stops the check.
    QObject::connect(&progress, &QProgressDialog::canceled, &check, &Preflight::cancel);
    check.start();
    // The progress dialog runs only while the check is still running after start.
    if (check.is_running())
        progress.exec();
    // Closed other than by its button (Esc): the check stops all the same.
    if (check.is_running())
        check.cancel();
    // An incomplete check, cancelled or stopped, shows no result; with no servers, total is 0 and
    // the result is still shown.
    if (check.servers_done() < total)
        return;
    PreflightDialog dialog(config, check, parent);
    dialog.exec();
}
