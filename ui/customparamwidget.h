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

    QLineEdit* nameEdit;
    QSpinBox* idSpin;
    QSpinBox* subidSpin;
    QComboBox* typeCombo;
};
