#pragma once

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLineEdit;
class QSpinBox;

// One sensor row: name, identifier, sub-identifier and value type.
class CustomParamWidget : public QWidget {
    Q_OBJECT
public:
    explicit CustomParamWidget(QWidget* parent = nullptr);

    void set(const QString& name, uint16_t id, uint16_t subid, uint8_t type);
    QString name() const;
    uint16_t id() const;
    uint16_t subid() const;
    uint8_t type() const; // the code of the selected type
    // Widths of the identifier, sub-identifier and type fields (each at least what its
    // content needs), so that the rows line up under the dialog's captions.
    void setFieldWidths(int id, int subid, int type);

    QLineEdit* nameEdit;
    QSpinBox* idSpin;
    QSpinBox* subidSpin;
    QComboBox* typeCombo;
};
