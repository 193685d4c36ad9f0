#pragma once

#include <QWidget>

class Config;
class QHBoxLayout;

// The editor's row of servers: one ServerBlock per server in configuration
// order, then the AddButton.
class ServersListWidget : public QWidget {
    Q_OBJECT
public:
    explicit ServersListWidget(QWidget* parent = nullptr);

    // Rebuilds the blocks from the configuration.
    void reload(const Config& config);

signals:
    void needNewServer();
    void editServer(int index);
    void removeServer(int index);

private:
    QHBoxLayout* row;
};
