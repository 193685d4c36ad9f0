#pragma once

#include <QColor>
#include <QFrame>

class QPropertyAnimation;
struct Server;

// One server in the editor's row of servers: its number, address and port, how
// it logs in and its description, with a menu to edit or remove it. The
// background follows the pointer with a short colour animation; a double click
// with the left button asks to edit the server.
class ServerBlock : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor background READ background WRITE setBackground)
public:
    ServerBlock(int index, const Server& server, QWidget* parent = nullptr);

    QColor background() const { return bg; }
    void setBackground(const QColor& color);

signals:
    void editMe();
    void removeMe();

protected:
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    void enterEvent(QEnterEvent* event) override;
#else
    void enterEvent(QEvent* event) override;
#endif
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animateTo(const QColor& color);

    QColor bg;
    QPropertyAnimation* animation;
};
