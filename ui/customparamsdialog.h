#pragma once

#include "config/param.h"

#include <QDialog>
#include <QList>

class CustomParamWidget;
class QGridLayout;
class QLabel;
class QPushButton;

// "Сбор информации с устройств": the list of sensors to read, one row each,
// with "Добавить" below and "Убрать" on every row.
class CustomParamsDialog : public QDialog {
    Q_OBJECT
public:
    CustomParamsDialog(const Param_list& current, QWidget* parent = nullptr);

    // One Param per row, in row order (id 1, subid 0 becomes the device-type parameter).
    Param_list params() const;

    struct Row {
        QLabel* number;
        CustomParamWidget* widget;
        QPushButton* remove;
    };
    const QList<Row>& rows() const { return param_rows; }
    QPushButton* addButton() const { return add; }

public slots:
    CustomParamWidget* addRow();
    void removeRow(CustomParamWidget* widget);

private:
    void place_rows();

    QWidget* paramsContainer;
    QGridLayout* grid;
    QPushButton* add;
    QList<Row> param_rows;
    // Widths of the name field and of the identifier, sub-identifier and type fields,
    // shared by every row and by the captions above them.
    int nameWidth = 0;
    int fieldWidths[3] = {};
};
