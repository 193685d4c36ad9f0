/*
 * Checks how a device parameter turns raw bytes into the text shown and a sort value, keyed by a
 * numeric type code that type_from_name and type_name map to and from names. DevTypeParam shows a
 * one-byte model code, with a name from a device model table held in shared state that
 * load_device_model_table and load_device_model_table_at_startup fill from a file. Because that
 * table outlives each test, the tests that fill it empty it again with set_device_model_table({}).
 * The last tests follow Param_list and Collected_values: a parameter's index is its place in the
 * list, and store puts a device's value at that index.
 */
#include "config/param.h"
#include "tests/support/test_util.h"

#include <QtTest>

class Tst_param : public QObject {
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void device_type();
    void model_table_faulty_lines_data();
    void model_table_faulty_lines();
    void model_table_at_startup();
    void names();
    void append_rule();
    void stored_at_list_index();
};

// Each row gives a type code, the raw bytes, the text expected and the sort value expected; an
// invalid QVariant means no sort value is set.
void Tst_param::format_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("sort");
    const QVariant none;
    // Empty bytes give the unknown-parameter text and no sort value, whatever the type.
    QTest::newRow("unknown parameter") << 3 << QByteArray() << "неизвестный параметр" << none;
    QTest::newRow("UINT8 255") << 1 << QByteArray("\xFF") << "255" << QVariant::fromValue(uint8_t(255));
    // Multi-byte numbers are read low byte first: the bytes 0x34, 0x12 make 0x1234, which is 4660.
    QTest::newRow("UINT16 4660") << 2 << QByteArray("\x34\x12") << "4660"
                                 << QVariant::fromValue(uint16_t(4660));
    // Too few bytes for the type give 0, not an error text.
    QTest::newRow("UINT32 short") << 3 << QByteArray("\x34\x12") << "0" << QVariant::fromValue(uint32_t(0));
    // Bytes past the type's width are ignored: the fifth byte 0x09 does not change the value 1.
    QTest::newRow("UINT32 extra bytes")
        << 3 << QByteArray("\x01\x00\x00\x00\x09", 5) << "1" << QVariant::fromValue(uint32_t(1));
    QTest::newRow("UINT64 max") << 8 << QByteArray(8, '\xFF') << "18446744073709551615"
                                << QVariant::fromValue(quint64(~0ull));
    QTest::newRow("INT8 -1") << 9 << QByteArray("\xFF") << "-1" << QVariant::fromValue(int8_t(-1));
    QTest::newRow("INT16 -2") << 10 << QByteArray("\xFE\xFF") << "-2" << QVariant::fromValue(int16_t(-2));
    QTest::newRow("INT32 min") << 11 << QByteArray("\x00\x00\x00\x80", 4) << "-2147483648"
                               << QVariant::fromValue(int32_t(INT32_MIN));
    QTest::newRow("INT64 -1") << 12 << QByteArray(8, '\xFF') << "-1" << QVariant::fromValue(qint64(-1));
    QTest::newRow("FLOAT 123.456") << 4 << QByteArray("\x79\xE9\xF6\x42") << "123.456"
                                   << QVariant::fromValue(123.456f);
    QTest::newRow("FLOAT 0.1") << 4 << QByteArray("\xCD\xCC\xCC\x3D") << "0.1" << QVariant::fromValue(0.1f);
    QTest::newRow("DOUBLE 1e+06") << 13 << QByteArray("\x00\x00\x00\x00\x80\x84\x2E\x41", 8) << "1e+06"
                                  << QVariant::fromValue(1e6);
    QTest::newRow("DOUBLE 1e-05") << 13 << QByteArray("\xF1\x68\xE3\x88\xB5\xF8\xE4\x3E") << "1e-05"
                                  << QVariant::fromValue(1e-5);
    // A string ends at its first zero byte, so the B after it is dropped.
    QTest::newRow("STRING cut at zero") << 5 << QByteArray("A\0B", 3) << "A" << QVariant(QStringLiteral("A"));
    QTest::newRow("STRING Windows-1251")
        << 5 << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << "Привет" << QVariant(QStringLiteral("Привет"));
    // ARRAY and 64BIT show every byte as two upper-case hex digits, zero bytes included.
    QTest::newRow("ARRAY") << 6 << QByteArray("\x00\xAB", 2) << "00AB" << QVariant(QStringLiteral("00AB"));
    QTest::newRow("64BIT all bytes") << 14 << QByteArray("\x01\x00\xFF", 3) << "0100FF"
                                     << QVariant(QStringLiteral("0100FF"));
    // Any non-zero byte reads as true, as the byte 2 shows.
    QTest::newRow("BOOL true") << 7 << QByteArray("\x02") << "true" << QVariant(true);
    QTest::newRow("BOOL false") << 7 << QByteArray("\x00", 1) << "false" << QVariant(false);
    // Type 0 has no format and gives the error text, with no sort value.
    QTest::newRow("type 0") << 0 << QByteArray("\x01") << "Ошибка" << none;
}

void Tst_param::format() {
    QFETCH(int, type);
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QFETCH(QVariant, sort);
    Param p(QStringLiteral("p"), 7, 0, uint8_t(type));
    QVariant s;
    // format_value returns the text and writes the sort value through its second argument.
    QCOMPARE(p.format_value(raw, s), text);
    QCOMPARE(s, sort);
}

void Tst_param::device_type() {
    DevTypeParam p(QStringLiteral("Тип устройства"));
    QVariant s;
    // A model code must be exactly one byte: no bytes give the unknown text, and two bytes give
    // the error text.
    QCOMPARE(p.format_value(QByteArray(), s), QStringLiteral("неизвестный параметр"));
    QCOMPARE(p.format_value(QByteArray("\x01\x02"), s), QStringLiteral("Ошибка"));
    QCOMPARE(p.format_value(QByteArray("\x11"), s), QStringLiteral("17"));
    QCOMPARE(s, QVariant::fromValue(uint8_t(17)));

    Temp_cwd cwd;
    // The loader skips the comment line and the x line and accepts the other three, so it returns
    // 3. For code 17 the first line wins over the later one. Spaces separate code and name as a
    // tab does.
    write_bytes(cwd.file(QStringLiteral("models.txt")),
                "# code name\n17\tTQ Mini 2\n17 shadowed\nx bad\n3  TQ Pro\n");
    QCOMPARE(load_device_model_table(cwd.file(QStringLiteral("models.txt"))), 3);
    QCOMPARE(p.format_value(QByteArray("\x11"), s), QStringLiteral("[17] TQ Mini 2"));
    QCOMPARE(p.format_value(QByteArray("\x03"), s), QStringLiteral("[3] TQ Pro"));
    // The table is shared state; emptying it brings back plain numbers, here and in the tests that
    // follow.
    set_device_model_table({});
    QCOMPARE(p.format_value(QByteArray("\x03"), s), QStringLiteral("3"));
}

void Tst_param::model_table_faulty_lines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logged"); // the line as the log quotes it; empty: nothing logged
    QTest::newRow("code without a name") << QByteArray("# models\n17\n3\tTQ Pro\n") << "17";
    QTest::newRow("code not a number") << QByteArray("# models\nx bad\n3\tTQ Pro\n") << "x bad";
    QTest::newRow("code above 65535") << QByteArray("# models\n65536\tBig\n3\tTQ Pro\n") << "65536\tBig";
    QTest::newRow("negative code") << QByteArray("# models\n-1\tNeg\n3\tTQ Pro\n") << "-1\tNeg";
    // A leading byte order mark and a CRLF line end are taken off, and nothing is logged.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "3\tTQ Pro\r\n")
                                     << "";
    QTest::newRow("blanks and empty lines") << QByteArray("\n   \n\t# note\n3 \t TQ Pro  \n") << "";
}

void Tst_param::model_table_faulty_lines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logged);
    Temp_cwd cwd;
    const QString file = cwd.file(QStringLiteral("device_models.txt"));
    write_bytes(file, bytes);
    // Faulty lines are skipped and logged, not fatal: the good line still loads.
    QCOMPARE(load_device_model_table(file), 1);
    DevTypeParam p(QStringLiteral("Тип устройства"));
    QVariant s;
    QCOMPARE(p.format_value(QByteArray("\x03"), s), QStringLiteral("[3] TQ Pro"));
    // The log is read from the temporary folder, so only what this row wrote is seen.
    const QString log = QString::fromUtf8(cwd.read_log());
    if (logged.isEmpty())
        QCOMPARE(log, QString());
    else
        QVERIFY2(log.contains(
                     QStringLiteral("] Таблица моделей устройств «%1», строка 2: нужны код от 0 до 65535, "
                                    "табуляция и название; строка пропущена: %2\n\n")
                         .arg(file, logged)),
                 qPrintable(log));
    set_device_model_table({});
}

// The user's file in the configuration folder, else the installed example, else none.
void Tst_param::model_table_at_startup() {
    // Test mode sends AppConfigLocation to a test folder, so the user's real configuration is not
    // touched.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvo Norwend"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_param device models"));
    const QString config_dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString mine = config_dir + QStringLiteral("/device_models.txt");
    // A user file left by an earlier run would change which file wins, so it is removed first.
    QFile::remove(mine);
    Temp_cwd example;
    DevTypeParam p(QStringLiteral("Тип устройства"));
    QVariant s;

    // A stale table is set first, so the next step shows that a startup load finding no file
    // clears the table and returns an empty path.
    set_device_model_table({{3, QStringLiteral("stale")}});
    QCOMPARE(load_device_model_table_at_startup(example.path()), QString());
    QCOMPARE(p.format_value(QByteArray("\x03"), s), QStringLiteral("3"));

    write_bytes(example.file(QStringLiteral("device_models.txt")), "3\tExample\n");
    // The path of the file that was used is returned; with no user file it is the example's file.
    QCOMPARE(load_device_model_table_at_startup(example.path()),
             example.file(QStringLiteral("device_models.txt")));
    QCOMPARE(p.format_value(QByteArray("\x03"), s), QStringLiteral("[3] Example"));

    QVERIFY(QDir().mkpath(config_dir));
    write_bytes(mine, "3\tMine\n");
    // The user's file in the configuration folder wins over the example.
    QCOMPARE(load_device_model_table_at_startup(example.path()), mine);
    QCOMPARE(p.format_value(QByteArray("\x03"), s), QStringLiteral("[3] Mine"));

    // An empty file of the user's is the user's choice: no names.
    write_bytes(mine, "");
    // An empty user file is still chosen over the example and gives a table with no names.
    QCOMPARE(load_device_model_table_at_startup(example.path()), mine);
    QCOMPARE(p.format_value(QByteArray("\x03"), s), QStringLiteral("3"));
    QVERIFY(QFile::remove(mine));
    set_device_model_table({});
}

void Tst_param::names() {
    bool ok = false;
    // Names are matched without regard to case. An unknown name returns 1 and clears ok, so the
    // result alone cannot tell a miss from uint8.
    QCOMPARE(int(type_from_name(QStringLiteral("uint8"), &ok)), 1);
    QVERIFY(ok);
    QCOMPARE(int(type_from_name(QStringLiteral("Double"), &ok)), 13);
    QCOMPARE(int(type_from_name(QStringLiteral("64bit"), &ok)), 14);
    QCOMPARE(int(type_from_name(QStringLiteral("UINT128"), &ok)), 1);
    QVERIFY(!ok);
    // Type 0 and a code out of range, such as 200, both give the name 64BIT.
    QCOMPARE(type_name(0), QStringLiteral("64BIT"));
    QCOMPARE(type_name(5), QStringLiteral("STRING"));
    QCOMPARE(type_name(200), QStringLiteral("64BIT"));
}

void Tst_param::append_rule() {
    Param_list list;
    // An entry built with 1, 0 and type_string is replaced on append by a DevTypeParam, with its
    // name kept and its type set to uint8; one built with 1, 2 keeps its class and its type.
    append(list, std::make_unique<Param>(QStringLiteral("тип"), 1, 0, type_string));
    append(list, std::make_unique<Param>(QStringLiteral("другой"), 1, 2, type_string));
    QVERIFY(dynamic_cast<DevTypeParam*>(list[0].get()));
    QCOMPARE(list[0]->name, QStringLiteral("тип"));
    QCOMPARE(int(list[0]->type), int(type_uint8));
    QVERIFY(!dynamic_cast<DevTypeParam*>(list[1].get()));
    QCOMPARE(int(list[1]->type), int(type_string));
    // reset_to_default replaces the whole list with four default entries; the second shows the
    // main firmware version and has id 2.
    reset_to_default(list);
    QCOMPARE(int(list.size()), 4);
    QCOMPARE(list[1]->name, QStringLiteral("Версия основной прошивки"));
    QCOMPARE(int(list[1]->id), 2);
}

// A parameter's index is its position in the list it was appended to; a device's value for it
// is stored at that index, and reading the parameters never writes to them.
void Tst_param::stored_at_list_index() {
    Param_list list;
    append(list, std::make_unique<Param>(QStringLiteral("a"), 2, 0, type_string));
    append(list, std::make_unique<Param>(QStringLiteral("b"), 3, 0, type_uint16));
    append(list, std::make_unique<Param>(QStringLiteral("c"), 4, 0, type_uint8));
    const Param_list& read_only = list;
    QCOMPARE(read_only[1]->index, 1u);
    // clone_list keeps each entry's index.
    QCOMPARE(clone_list(list)[2]->index, 2u);
    Collected_values values;
    store(*read_only[0], values, "1.0");
    // An empty value still takes its place, so the vector holds two entries after these two
    // stores.
    store(*read_only[1], values, QByteArray());
    QCOMPARE(values.to_vector(), (QVector<QByteArray>{"1.0", QByteArray()}));
    QVariant s;
    // The value stored at the parameter's index is what formats, and an empty one gives the
    // unknown text.
    QCOMPARE(read_only[1]->format_value(values[int(read_only[1]->index)], s),
             QStringLiteral("неизвестный параметр"));
    // Stored out of order: each value stays at its parameter's index.
    store(*read_only[2], values, "\x07");
    store(*read_only[0], values, "2.0");
    QCOMPARE(values.to_vector(), (QVector<QByteArray>{"2.0", QByteArray(), "\x07"}));

    // Values of any length keep their bytes and their places, those before and after too;
    // a value stored past the end leaves empty ones between.
    const QByteArray long_value(300, '\xff');
    Collected_values mixed{QByteArray(254, 'a'), QByteArray(255, 'b'), long_value};
    // Setting index 5 on three values grows them to six, with empty values at 3 and 4.
    mixed.set(5, QByteArray("\xff\x00", 2));
    QCOMPARE(mixed.size(), 6);
    QCOMPARE(mixed.to_vector(), (QVector<QByteArray>{QByteArray(254, 'a'), QByteArray(255, 'b'), long_value,
                                                     QByteArray(), QByteArray(), QByteArray("\xff\x00", 2)}));
    // Replacing a middle value with a shorter one leaves the values after it as they were.
    mixed.set(1, "c");
    QCOMPARE(mixed.value(1), QByteArray("c"));
    QCOMPARE(mixed.value(2), long_value);
    // Reading past the end gives an empty value, not a failure.
    QCOMPARE(mixed.value(6), QByteArray());
}

QTEST_GUILESS_MAIN(Tst_param)
#include "tst_param.moc"
