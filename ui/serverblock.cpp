#include "ui/serverblock.h"

#include "config/config.h"
#include "ui/icons.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor idle_colour(245, 247, 250);
const QColor hover_colour(214, 230, 246);
constexpr int animation_ms = 300;

QLabel* icon_label(const QString& resource, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icon_pixmap(resource, 16, parent->devicePixelRatioF()));
    label->setFixedSize(16, 16);
    return label;
}
} // namespace

ServerBlock::ServerBlock(int index, const Server& server, QWidget* parent)
    : QFrame(parent)
    , bg(idle_colour)
    , animation(new QPropertyAnimation(this, "background", this)) {
    setObjectName(QStringLiteral("serverBlock"));
    setFixedSize(140, 150);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackground(idle_colour);
    animation->setDuration(animation_ms);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);

    auto* title = new QLabel(tr("Сервер %1").arg(index + 1), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // "Сервер 999" must not be cut by the menu button beside it.
    title->setMinimumWidth(title->sizeHint().width());

    // The server's own menu sits on its title's line: beside "Описание:" it read as the
    // description's button.
    auto* menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("menuButton"));
    menuButton->setText(QStringLiteral("..."));
    menuButton->setToolTip(tr("Изменить или удалить сервер"));
    // Narrower when the title needs the room (the block's width is fixed).
    menuButton->setFixedHeight(20);
    menuButton->setMinimumWidth(30);
    menuButton->setMaximumWidth(60);
    QFont menuFont = menuButton->font();
    menuFont.setBold(true);
    menuFont.setPointSize(12);
    menuButton->setFont(menuFont);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(menuButton);
    QAction* edit = menu->addAction(QIcon(QStringLiteral(":/images/edit.png")), tr("Изменить"));
    QAction* remove = menu->addAction(QIcon(QStringLiteral(":/images/remove.png")), tr("Удалить"));
    connect(edit, &QAction::triggered, this, &ServerBlock::editMe);
    connect(remove, &QAction::triggered, this, &ServerBlock::removeMe);
    menuButton->setMenu(menu);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(2);
    titleRow->addWidget(title);
    titleRow->addStretch();
    const QMargins margins = layout->contentsMargins();
    const int room = width() - 2 * frameWidth() - margins.left() - margins.right();
    // With a large font the title fills the line: the menu then ends the login's line.
    const bool beside_title =
        title->sizeHint().width() + titleRow->spacing() + menuButton->minimumWidth() <= room;
    if (beside_title)
        titleRow->addWidget(menuButton);
    layout->addLayout(titleRow);

    auto* address = new QLabel(server.address + QLatin1Char(':') + QString::number(server.port), this);
    address->setObjectName(QStringLiteral("addressLabel"));
    address->setToolTip(address->text());
    layout->addWidget(address);

    auto* auth = new QHBoxLayout;
    auth->setSpacing(4);
    auth->addWidget(icon_label(QStringLiteral(":/images/server.png"), this));
    if (server.username.isEmpty()) {
        auto* none = new QLabel(tr("Без авторизации"), this);
        none->setObjectName(QStringLiteral("authLabel"));
        QFont small = none->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        none->setFont(small);
        auth->addWidget(none, 1);
    } else {
        auth->addWidget(icon_label(QStringLiteral(":/images/user.png"), this));
        auto* login = new QLabel(server.username, this);
        login->setObjectName(QStringLiteral("authLabel"));
        login->setToolTip(server.username);
        auth->addWidget(login, 1);
    }
    if (!beside_title)
        auth->addWidget(menuButton);
    layout->addLayout(auth);

    layout->addWidget(new QLabel(tr("Описание:"), this));
    auto* notes = new QPlainTextEdit(server.notes, this);
    notes->setObjectName(QStringLiteral("notesEdit"));
    notes->setReadOnly(true);
    notes->setFrameShape(QFrame::NoFrame);
    notes->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    notes->viewport()->setAutoFillBackground(false);
    notes->viewport()->installEventFilter(this);
    layout->addWidget(notes, 1);
}

void ServerBlock::setBackground(const QColor& color) {
    bg = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void ServerBlock::animateTo(const QColor& color) {
    animation->stop();
    animation->setStartValue(bg);
    animation->setEndValue(color);
    animation->start();
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
void ServerBlock::enterEvent(QEnterEvent* event) {
#else
void ServerBlock::enterEvent(QEvent* event) {
#endif
    animateTo(hover_colour);
    QFrame::enterEvent(event);
}

void ServerBlock::leaveEvent(QEvent* event) {
    animateTo(idle_colour);
    QFrame::leaveEvent(event);
}

void ServerBlock::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit editMe();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

bool ServerBlock::eventFilter(QObject* watched, QEvent* event) {
    // The description box would take the double click for selecting a word.
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit editMe();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
