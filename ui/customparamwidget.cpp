/*
 * Edits one sensor row: a name field, identifier and sub-identifier spin boxes, and a combo of
 * value types whose item data is the type code. set() fills the fields and the getters read them
 * back, and setFieldWidths() lets the dialog line up every row under its captions.
 */
#include "ui/customparamwidget.h"

#include "config/param.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

CustomParamWidget::CustomParamWidget(QWidget* parent)
    : QWidget(parent)
    , nameEdit(new QLineEdit(this))
    , idSpin(new QSpinBox(this))
    , subidSpin(new QSpinBox(this))
    , typeCombo(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    idSpin->setObjectName(QStringLiteral("idSpin"));
    subidSpin->setObjectName(QStringLiteral("subidSpin"));
    typeCombo->setObjectName(QStringLiteral("typeCombo"));
    // The range is that of uint16_t, so the casts in id() and subid() never truncate a value.
    for (QSpinBox* spin : {idSpin, subidSpin})
        spin->setRange(0, 65535);
    // Wide enough for the longest type name ("64BIT RAW").
    typeCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    static const struct {
        const char* name;
        uint8_t code;
    } types[] = {{"UINT8", type_uint8},   {"UINT16", type_uint16},  {"UINT32", type_uint32},
                 {"UINT64", type_uint64}, {"INT8", type_int8},      {"INT16", type_int16},
                 {"INT32", type_int32},   {"INT64", type_int64},    {"BOOL", type_bool},
                 {"FLOAT", type_float},   {"DOUBLE", type_double},  {"STRING", type_string},
                 {"ARRAY", type_array},   {"64BIT RAW", type_64bit}};
    // Each item stores its code as int data; set() looks the code up with findData, and type()
    // reads it back from currentData.
    for (const auto& t : types)
        typeCombo->addItem(QLatin1String(t.name), int(t.code));
    layout->addWidget(nameEdit, 1);
    layout->addWidget(idSpin);
    layout->addWidget(subidSpin);
    layout->addWidget(typeCombo);
    // Passing zeros gives each field the width of its own size hint until the dialog passes shared
    // widths.
    setFieldWidths(0, 0, 0);
}

// Each width is raised to the field's size hint, so a caption narrower than the content never
// clips it; e.g. setFieldWidths(40, 40, 0) with a 60-pixel combo hint fixes the combo at 60.
void CustomParamWidget::setFieldWidths(int id, int subid, int type) {
    idSpin->setFixedWidth(std::max(id, idSpin->sizeHint().width()));
    subidSpin->setFixedWidth(std::max(subid, subidSpin->sizeHint().width()));
    typeCombo->setFixedWidth(std::max(type, typeCombo->sizeHint().width()));
}

void CustomParamWidget::set(const QString& name_, uint16_t id_, uint16_t subid_, uint8_t type_) {
    nameEdit->setText(name_);
    nameEdit->setCursorPosition(0); // a long name shows its beginning
    idSpin->setValue(id_);
    subidSpin->setValue(subid_);
    const int at = typeCombo->findData(int(type_));
    // A code missing from the list selects the first item, UINT8.
    typeCombo->setCurrentIndex(at < 0 ? 0 : at);
}

QString CustomParamWidget::name() const {
    return nameEdit->text();
}

uint16_t CustomParamWidget::id() const {
    return uint16_t(idSpin->value());
}

uint16_t CustomParamWidget::subid() const {
    return uint16_t(subidSpin->value());
}

uint8_t CustomParamWidget::type() const {
    return uint8_t(typeCombo->currentData().toInt());
}
