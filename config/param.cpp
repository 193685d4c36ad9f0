/*
 * Describes the values read from every device and turns a value's raw little-endian bytes into
 * display text and a sort key by its type code. append() gives each parameter its list position as
 * its index, and store() uses the same index to place the device's answer. The entry with id 1 and
 * subid 0 is always a DevTypeParam. It names the model from a process-wide table that
 * set_device_model_table() replaces under a mutex, either directly or from a parsed file.
 */
#include "config/param.h"

#include "app/log.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCodec>

#include <cstring>

namespace {

// Indexed by type code; slots 0 and 14 both read "64BIT", so type_name() gives it for code 0 and
// above 14, and type_from_name(), starting at 1, maps it to 14.
const char* const type_names[15] = {"64BIT",  "UINT8", "UINT16", "UINT32", "FLOAT", "STRING", "ARRAY", "BOOL",
                                    "UINT64", "INT8",  "INT16",  "INT32",  "INT64", "DOUBLE", "64BIT"};

// Function-local statics, built on first use; every read and write of the table takes this mutex.
QMutex& model_mutex() {
    static QMutex m;
    return m;
}
std::vector<Device_model_row>& model_table() {
    static std::vector<Device_model_row> t;
    return t;
}

template <typename T>
T read_le(const QByteArray& raw) {
    // A value shorter than the type reads as 0; bytes beyond it are ignored.
    if (size_t(raw.size()) < sizeof(T))
        return T(0);
    // Bytes are assembled least significant first: for a UINT16, raw 34 12 gives u = 0x1234; the
    // low sizeof(T) bytes of u then become the value.
    uint64_t u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u |= uint64_t(uint8_t(raw[int(i)])) << (8 * i);
    T v;
    std::memcpy(&v, &u, sizeof(T)); // little-endian host
    return v;
}

// Six significant digits in the shorter of fixed and exponent form: 3.14159265 gives "3.14159",
// 12345678 gives "1.23457e+07".
QString general6(double v) {
    return QString::number(v, 'g', 6);
}

} // namespace

uint8_t type_from_name(const QString& name, bool* ok) {
    const QString up = name.toUpper();
    for (int code = 1; code <= 14; ++code) {
        if (up == QLatin1String(type_names[code])) {
            if (ok)
                *ok = true;
            return uint8_t(code);
        }
    }
    if (ok)
        *ok = false;
    return 1;
}

QString type_name(uint8_t code) {
    return QLatin1String(code <= 14 ? type_names[code] : type_names[0]);
}

Param::Param(const QString& name_, uint16_t id_, uint16_t subid_, uint8_t type_)
    : name(name_)
    , id(id_)
    , subid(subid_)
    , type(type_) {}

Param::~Param() = default;

std::unique_ptr<Param> Param::clone() const {
    auto p = std::make_unique<Param>(name, id, subid, type);
    p->index = index;
    return p;
}

QString Param::format_value(const QByteArray& raw, QVariant& sort_value) const {
    // An empty answer shows a notice and leaves sort_value as the caller passed it; the default
    // branch for an unknown type code does the same.
    if (raw.isEmpty())
        return QCoreApplication::translate("proto", "неизвестный параметр");
    switch (type) {
    case type_uint8: {
        auto v = read_le<uint8_t>(raw);
        sort_value = QVariant::fromValue(v);
        return QString::number(v);
    }
    case type_uint16: {
        auto v = read_le<uint16_t>(raw);
        sort_value = QVariant::fromValue(v);
        return QString::number(v);
    }
    case type_uint32: {
        auto v = read_le<uint32_t>(raw);
        sort_value = QVariant::fromValue(v);
        return QString::number(v);
    }
    case type_uint64: {
        auto v = read_le<uint64_t>(raw);
        sort_value = QVariant::fromValue(quint64(v));
        return QString::number(quint64(v));
    }
    case type_int8: {
        auto v = read_le<int8_t>(raw);
        sort_value = QVariant::fromValue(v);
        return QString::number(v);
    }
    case type_int16: {
        auto v = read_le<int16_t>(raw);
        sort_value = QVariant::fromValue(v);
        return QString::number(v);
    }
    case type_int32: {
        auto v = read_le<int32_t>(raw);
        sort_value = QVariant::fromValue(v);
        return QString::number(v);
    }
    case type_int64: {
        auto v = read_le<int64_t>(raw);
        sort_value = QVariant::fromValue(qint64(v));
        return QString::number(qint64(v));
    }
    case type_float: {
        auto v = read_le<float>(raw);
        sort_value = QVariant::fromValue(v);
        return general6(double(v));
    }
    case type_double: {
        auto v = read_le<double>(raw);
        sort_value = QVariant::fromValue(v);
        return general6(v);
    }
    case type_bool: {
        const bool v = read_le<uint8_t>(raw) != 0;
        sort_value = v;
        return v ? QStringLiteral("true") : QStringLiteral("false");
    }
    case type_string: {
        // The text stops at the first zero byte and is decoded as Windows-1251, or as UTF-8 when
        // that codec is not available.
        const int zero = raw.indexOf('\0');
        const QByteArray bytes = zero >= 0 ? raw.left(zero) : raw;
        QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
        const QString text = codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
        sort_value = text;
        return text;
    }
    case type_array:
    case type_64bit: {
        // Raw bytes as upper-case hex with no separators, e.g. 0A FF gives "0AFF"; the column
        // sorts this text.
        const QString text = QString::fromLatin1(raw.toHex().toUpper());
        sort_value = text;
        return text;
    }
    default:
        return QCoreApplication::translate("proto", "Ошибка");
    }
}

DevTypeParam::DevTypeParam(const QString& name_)
    : Param(name_, 1, 0, type_uint8) {}

std::unique_ptr<Param> DevTypeParam::clone() const {
    auto p = std::make_unique<DevTypeParam>(name);
    p->index = index;
    return p;
}

QString DevTypeParam::format_value(const QByteArray& raw, QVariant& sort_value) const {
    if (raw.isEmpty())
        return QCoreApplication::translate("proto", "неизвестный параметр");
    // Only a one-byte answer under type UINT8 is shown; append() forces that type on this
    // parameter.
    if (type != type_uint8 || raw.size() != 1)
        return QCoreApplication::translate("proto", "Ошибка");
    const uint8_t code = uint8_t(raw[0]);
    sort_value = QVariant::fromValue(code);
    // The lock is held through the scan and the first row with the code wins: code 7 with row {7,
    // "X"} shows "[7] X"; a code with no row shows its bare number.
    QMutexLocker lock(&model_mutex());
    for (const auto& row : model_table()) {
        if (row.code == code)
            return QStringLiteral("[%1] %2").arg(code).arg(row.name);
    }
    return QString::number(code);
}

void append(Param_list& list, std::unique_ptr<Param> param) {
    // A plain parameter at id 1, subid 0 becomes a DevTypeParam of the same name, with id, subid
    // and type set by its constructor; an existing one just has its type reset to UINT8.
    if (param->id == 1 && param->subid == 0 && !dynamic_cast<DevTypeParam*>(param.get()))
        param = std::make_unique<DevTypeParam>(param->name);
    else if (param->id == 1 && param->subid == 0)
        param->type = type_uint8;
    // The index is the position the parameter takes, so a list built only through append() numbers
    // 0, 1, 2 and so on.
    param->index = uint32_t(list.size());
    list.push_back(std::move(param));
}

void reset_to_default(Param_list& list) {
    list.clear();
    append(list, std::make_unique<DevTypeParam>(QCoreApplication::translate("proto", "Тип устройства")));
    append(list, std::make_unique<Param>(QCoreApplication::translate("proto", "Версия основной прошивки"), 2,
                                         0, type_string));
    append(list, std::make_unique<Param>(QCoreApplication::translate("proto", "Версия прошивки модема"), 3, 0,
                                         type_string));
    append(list, std::make_unique<Param>(
                     QCoreApplication::translate("proto", "Версия прошивки навигационного приёмника"), 4, 0,
                     type_string));
}

// Deep copy through the virtual clone(), so the device-type entry stays a DevTypeParam and every
// index is kept.
Param_list clone_list(const Param_list& list) {
    Param_list out;
    out.reserve(list.size());
    for (const auto& p : list)
        out.push_back(p->clone());
    return out;
}

void store(const Param& param, Collected_values& values, const char* data, int n) {
    values.set(int(param.index), data, n);
}

void set_device_model_table(std::vector<Device_model_row> rows) {
    // The whole table is swapped under the lock, so a formatter sees either all old rows or all
    // new ones.
    QMutexLocker lock(&model_mutex());
    model_table() = std::move(rows);
}

int load_device_model_table(const QString& file_name) {
    QFile f(file_name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        log_msg(
            QCoreApplication::translate("proto", "Не удалось прочитать таблицу моделей устройств «%1»: %2.")
                .arg(QDir::toNativeSeparators(file_name), f.errorString()));
        return -1;
    }
    std::vector<Device_model_row> rows;
    const QRegularExpression blank(QStringLiteral("\\s"));
    for (int number = 1; !f.atEnd(); ++number) {
        QString line = QString::fromUtf8(f.readLine());
        if (number == 1 && line.startsWith(QChar(0xFEFF))) // saved by an editor that marks UTF-8
            line.remove(0, 1);
        line = line.trimmed();
        // Blank and comment lines are skipped but still counted, so the logged line numbers match
        // the file.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int sep = line.indexOf(blank);
        bool ok = false;
        // sep must be above 0, so a line with no blank fails here; "12 Tracker" gives code 12,
        // while "70000 X" is out of range.
        const uint code = sep > 0 ? line.left(sep).toUInt(&ok) : 0;
        if (!ok || code > 0xFFFF) {
            log_msg(QCoreApplication::translate("proto",
                                                "Таблица моделей устройств «%1», строка %2: нужны код "
                                                "от 0 до 65535, табуляция и название; строка "
                                                "пропущена: %3")
                        .arg(QDir::toNativeSeparators(file_name))
                        .arg(number)
                        .arg(line));
            continue;
        }
        // The name is everything after the first blank, trimmed; since the line was trimmed first,
        // it is never empty.
        rows.push_back({uint16_t(code), line.mid(sep + 1).trimmed()});
    }
    const int n = int(rows.size());
    set_device_model_table(std::move(rows));
    return n;
}

QString load_device_model_table_at_startup(const QString& example_dir) {
    const QString name = QStringLiteral("device_models.txt");
    QString file = QStandardPaths::locate(QStandardPaths::AppConfigLocation, name);
    if (file.isEmpty() && !example_dir.isEmpty() && QFileInfo::exists(QDir(example_dir).filePath(name)))
        file = QDir(example_dir).filePath(name);
    // With no file, or one that cannot be opened, the table is emptied so no earlier rows remain,
    // and an empty name is returned.
    if (file.isEmpty() || load_device_model_table(file) < 0) {
        set_device_model_table({});
        return {};
    }
    return file;
}
