#pragma once

#include "config/collected_values.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

// Value types of a sensor; the text form is the name, matched without regard to case.
enum Param_type : uint8_t {
    type_uint8 = 1,
    type_uint16 = 2,
    type_uint32 = 3,
    type_float = 4,
    type_string = 5,
    type_array = 6,
    type_bool = 7,
    type_uint64 = 8,
    type_int8 = 9,
    type_int16 = 10,
    type_int32 = 11,
    type_int64 = 12,
    type_double = 13,
    type_64bit = 14,
};

// Name -> code (1..14); ok false (and code 1) when the name is none of them.
uint8_t type_from_name(const QString& name, bool* ok);
// Code -> name; 0 and unknown codes give "64BIT".
QString type_name(uint8_t code);

// One value that the information collection reads from every device.
class Param {
public:
    Param(const QString& name, uint16_t id, uint16_t subid, uint8_t type);
    virtual ~Param();

    // The text shown in the table of collected information and the value its column sorts by.
    virtual QString format_value(const QByteArray& raw, QVariant& sort_value) const;

    virtual std::unique_ptr<Param> clone() const;

    QString name;
    uint16_t id;
    uint16_t subid;
    // Position of this parameter in its list, and so of its value in a device's collected
    // values; set by append() when the list is built.
    uint32_t index = 0;
    uint8_t type;
};

// The device-type parameter ("Тип устройства"): its one byte is shown with the model's name.
class DevTypeParam : public Param {
public:
    explicit DevTypeParam(const QString& name);
    QString format_value(const QByteArray& raw, QVariant& sort_value) const override;
    std::unique_ptr<Param> clone() const override;
};

using Param_list = std::vector<std::unique_ptr<Param>>;

// Adds a parameter at the end of the list (its index: its position); id 1 with subid 0 always
// becomes the device-type parameter of type UINT8.
void append(Param_list& list, std::unique_ptr<Param> param);
// The default list of four sensors, names translated now.
void reset_to_default(Param_list& list);
Param_list clone_list(const Param_list& list);
// Stores a device's answer for a parameter at the parameter's index in the device's values.
void store(const Param& param, Collected_values& values, const char* data, int n);
inline void store(const Param& param, Collected_values& values, const QByteArray& bytes) {
    store(param, values, bytes.constData(), int(bytes.size()));
}

// Device model names by model code, searched in row order; empty unless loaded.
struct Device_model_row {
    uint16_t code;
    QString name;
};
void set_device_model_table(std::vector<Device_model_row> rows);
// Loads "code<TAB>name" lines (UTF-8, blanks also separate, "#" comments); a faulty line is logged
// with its number and skipped. Returns the number of rows, -1 if the file cannot be read.
int load_device_model_table(const QString& file_name);
// The table read at start-up: "device_models.txt" in the program's configuration folder
// (QStandardPaths::AppConfigLocation), else the example of that name in example_dir (the
// program's installed data). Returns the file read, empty when there is none.
QString load_device_model_table_at_startup(const QString& example_dir);
