/*
 * Builds the add-server block as a fixed 80×150 push button whose own vertical layout stacks a
 * large bold "+" over a small word-wrapped caption.
 */
#include "ui/addbutton.h"

#include <QLabel>
#include <QVBoxLayout>

AddButton::AddButton(QWidget* parent)
    : QPushButton(parent) {
    setObjectName(QStringLiteral("addServerButton"));
    setFixedSize(80, 150);
    setToolTip(tr("Добавить сервер"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 8);
    auto* plus = new QLabel(QStringLiteral("+"), this);
    QFont big = plus->font();
    big.setBold(true);
    big.setPointSize(40);
    plus->setFont(big);
    plus->setAlignment(Qt::AlignCenter);
    // Both labels let mouse events through, so a click anywhere on them reaches the button and
    // triggers it.
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* text = new QLabel(tr("Добавить сервер"), this);
    QFont small = text->font();
    small.setPointSize(8);
    text->setFont(small);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(plus, 1);
    layout->addWidget(text);
}
