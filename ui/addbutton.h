#pragma once

#include <QPushButton>

// The last block of the editor's row of servers: a large "+" that asks for a new server.
class AddButton : public QPushButton {
    Q_OBJECT
public:
    explicit AddButton(QWidget* parent = nullptr);
};
