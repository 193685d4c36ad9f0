/*
 * Lays out the pilot result from a Pilot_verdict, top to bottom: its figures, the verdict in bold,
 * a failure table when there are failures, a question, then the continue and stop buttons. A
 * verdict with wave above zero gets a numbered-wave title and a next-wave question; otherwise the
 * pilot title and a question about the remaining devices. The object names let findChild look the
 * widgets up.
 */
#include "ui/pilotdialog.h"

#include "operations/failure_breakdown.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

PilotDialog::PilotDialog(const Pilot_verdict& verdict, QWidget* parent)
    : QDialog(parent) {
    // For example, wave 2 of 5 gives "Волна 2 из 5"; a wave of 0 or below gives "Пилотная волна".
    setWindowTitle(verdict.wave > 0 ? tr("Волна %1 из %2").arg(verdict.wave).arg(verdict.waves)
                                    : tr("Пилотная волна"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);

    auto* figures = new QLabel(verdict.figures_text(), this);
    figures->setObjectName(QStringLiteral("figuresLabel"));
    // Selectable so the figures can be copied.
    figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(figures);

    auto* result = new QLabel(verdict.verdict_text(), this);
    result->setObjectName(QStringLiteral("verdictLabel"));
    QFont bold = result->font();
    bold.setBold(true);
    result->setFont(bold);
    layout->addWidget(result);

    // One row per failure group: count, outcome class and reason.
    if (!verdict.failures.isEmpty()) {
        auto* table = new QTableWidget(verdict.failures.size(), 3, this);
        table->setObjectName(QStringLiteral("breakdownTable"));
        table->setHorizontalHeaderLabels({tr("Устройств"), tr("Класс"), tr("Причина")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setWordWrap(true);
        for (int r = 0; r < verdict.failures.size(); ++r) {
            const Failure_group& g = verdict.failures[r];
            // Counts are right-aligned, like numbers.
            auto* count = new QTableWidgetItem(QString::number(g.count));
            count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, 0, count);
            table->setItem(r, 1, new QTableWidgetItem(outcome_name(g.what)));
            auto* reason = new QTableWidgetItem(g.reason);
            // The tooltip shows the whole reason even when the cell cuts it.
            reason->setToolTip(g.reason);
            table->setItem(r, 2, reason);
        }
        // Long reasons wrap within the dialog's width instead of running off to the side.
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The first two columns fit their contents and the reason takes the rest of the width,
        // while row heights follow the wrapped text.
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->setMinimumWidth(720);
        layout->addWidget(table);
    }

    auto* question = new QLabel(verdict.wave > 0 ? tr("Начать следующую волну?")
                                                 : tr("Продолжить кампанию на остальных устройствах?"),
                                this);
    layout->addWidget(question);
    auto* buttons = new QDialogButtonBox(this);
    continue_button = buttons->addButton(tr("Продолжить кампанию"), QDialogButtonBox::AcceptRole);
    continue_button->setObjectName(QStringLiteral("continueButton"));
    stop_button = buttons->addButton(tr("Остановить кампанию"), QDialogButtonBox::RejectRole);
    stop_button->setObjectName(QStringLiteral("stopButton"));
    // The buttons are wired to accept and reject directly rather than through the box's signals.
    connect(continue_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(stop_button, &QPushButton::clicked, this, &QDialog::reject);
    // A failed pilot stops unless the operator chooses otherwise.
    QPushButton* preferred = verdict.passed ? continue_button : stop_button;
    // With auto-default off on both buttons, Enter goes only to the preferred one: continue when
    // the pilot passed, stop when it failed.
    continue_button->setAutoDefault(false);
    stop_button->setAutoDefault(false);
    preferred->setDefault(true);
    preferred->setFocus();
    layout->addWidget(buttons);
}
