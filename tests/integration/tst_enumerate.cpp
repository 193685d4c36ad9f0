/*
 * Drives Enumerate end to end against a Raw_server on the loopback address, and checks the
 * Enumerated model it fills. Each test builds a Run, starts it, then plays the server by hand: it
 * answers the optional login, takes the list request and sends crafted list frames. The tests then
 * check the wire traffic, the failure and refusal signals, the model's reset signals and its
 * cells. The last test feeds the model through its Device_list_sink interface with no socket at
 * all. Each test runs in a fresh Temp_cwd, whose log some tests expect to stay empty.
 */
#include "protocol/enumerate.h"
#include "protocol/enumerated.h"
#include "tests/support/raw_server.h"
#include "tests/support/test_util.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

using namespace test_wire;

namespace {

// One 57-byte device record.
QByteArray device_record(uint64_t imei, const QByteArray& name) {
    // The fields add up to 15 + 1 + 40 + 1 = 57 bytes. The name is cut to 40 bytes and padded with
    // zeros, so a 40-byte name has no zero of its own and only the last byte ends it.
    QByteArray r = QByteArray::number(qulonglong(imei)).rightJustified(15, '0');
    r += '\0';
    r += name.left(40).leftJustified(40, '\0');
    r += '\0';
    return r;
}

// The payload is the count from le16 followed by the records, so its length is 2 + 57 × count. For
// example, two records give 116 bytes and a full message of 1000 gives 57002.
QByteArray list_message(const QByteArray& records, int count) {
    return make_frame(13, le16(uint16_t(count)) + records);
}

// The name for zero-based index i, so the device with IMEI i + 1 is called "dev-i".
QByteArray device_name(int i) {
    return "dev-" + QByteArray::number(i);
}

// The messages with which a server sends `count` devices (IMEIs 1..count): full ones of
// 1000 and a last shorter one, empty when the count is a multiple of 1000.
std::vector<QByteArray> list_messages(int count) {
    std::vector<QByteArray> out;
    int i = 0;
    for (;;) {
        // Worked counts: 0 gives one empty message, 1000 gives a full one and an empty one, and
        // 2500 gives messages of 1000, 1000 and 500. The loop ends on the first message shorter
        // than 1000, so some message is always shorter than 1000.
        const int n = qMin(1000, count - i);
        QByteArray records;
        for (int k = 0; k < n; ++k, ++i)
            records += device_record(uint64_t(i + 1), device_name(i));
        out.push_back(list_message(records, n));
        if (n < 1000)
            return out;
    }
}

// An Enumerate with its model and the signals a test watches.
struct Run {
    // Members are built in declaration order. The model comes before the Enumerate that takes it,
    // and the spies come after the objects they watch.
    Enumerated model;
    Enumerate enumerate{model};
    QSignalSpy failures{&enumerate, &Enumerate::failure};
    QSignalSpy refusals{&enumerate, &Enumerate::login_refused};
    QSignalSpy about_to_reset{&model, &QAbstractItemModel::modelAboutToBeReset};
    QSignalSpy resets{&model, &QAbstractItemModel::modelReset};
    Server server;
    Op_params params;

    // The username decides the first request. An empty one goes straight to the list request,
    // while a non-empty one first sends a login frame, as login_then_list shows.
    void start(Raw_server& raw, const QString& user = QString()) {
        server.address = QStringLiteral("127.0.0.1");
        server.port = raw.port();
        server.username = user;
        server.password = QStringLiteral("pw");
        enumerate.start(server, params);
    }
    // The text of the first failure signal, or an empty string if none was emitted.
    QString failure() const { return failures.isEmpty() ? QString() : failures.first().first().toString(); }
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return model.data(model.index(row, column), role);
    }
};

// Connects and takes the list request.
bool serve_request(Raw_server& raw) {
    // The list request is a frame of type 12 with an empty payload.
    return raw.wait_connection() && raw.receive_frame() == make_frame(12);
}

} // namespace

class Tst_enumerate : public QObject {
    Q_OBJECT
private slots:
    // A new Temp_cwd for each test function, dropped after it, so every log read belongs to a
    // single test.
    void init() { cwd = std::make_unique<Temp_cwd>(); }
    void cleanup() { cwd.reset(); }

    void lists_data();
    void lists();
    void rows_appear_after_last_message();
    void names_cut_at_first_zero();
    void broken_second_message();
    void malformed_list_data();
    void malformed_list();
    void login_then_list();
    void login_refused();
    void transport_failures_name_the_request();
    void timeout_bounds_the_whole_list();
    void model_under_tester();
    void model_selection_and_header();
    void model_keeps_first_max_rows();

private:
    std::unique_ptr<Temp_cwd> cwd;
};

// Cases at the edges of the 1000-device chunking in list_messages.
void Tst_enumerate::lists_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("1000 and an empty message") << 1000;
    QTest::newRow("2500") << 2500;
}

void Tst_enumerate::lists() {
    QFETCH(int, count);
    Raw_server raw;
    Run run;
    run.start(raw);
    // No login name: the first thing on the wire is the list request.
    QVERIFY(serve_request(raw));
    // All messages go out in one send, so the client has to split frames that arrive together.
    QByteArray all;
    for (const QByteArray& m : list_messages(count))
        all += m;
    raw.send(all);
    QVERIFY(raw.wait_client_closed());
    QCOMPARE(run.failures.size(), 0);
    QCOMPARE(run.model.rowCount(), count);
    // An empty list gives no reset signals at all, while a non-empty one gives exactly one pair
    // however many messages carry it.
    QCOMPARE(run.resets.size(), count > 0 ? 1 : 0);
    QCOMPARE(run.about_to_reset.size(), run.resets.size());
    if (count == 0)
        return;
    // IMEI 1 shows as fourteen zeros and a one.
    QCOMPARE(run.cell(0, 1).toString(), QStringLiteral("000000000000001"));
    QCOMPARE(run.cell(0, 2).toString(), QStringLiteral("dev-0"));
    QCOMPARE(run.cell(0, 0, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The last row has IMEI count, since IMEIs run from 1 to count. For example, 2500 shows as
    // 000000000002500.
    QCOMPARE(run.cell(count - 1, 1).toString(), QString::number(count).rightJustified(15, QLatin1Char('0')));
    QCOMPARE(run.cell(count - 1, 2).toString(), QString::fromLatin1(device_name(count - 1)));
    QCOMPARE(run.cell(count - 1, 2, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

void Tst_enumerate::rows_appear_after_last_message() {
    Raw_server raw;
    Run run;
    run.start(raw);
    QVERIFY(serve_request(raw));
    // 2500 devices give messages of 1000, 1000 and 500 records.
    const std::vector<QByteArray> messages = list_messages(2500);
    QCOMPARE(messages.size(), size_t(3));
    raw.send(messages[0]);
    // The reset begins with the first full message, but its end is held back.
    QTRY_COMPARE(run.about_to_reset.size(), 1);
    raw.send(messages[1]);
    // The ping follows the second message on the wire, so its answer shows the client has read
    // that message. The reset still has not ended.
    raw.send(make_ping());
    QCOMPARE(raw.receive_frame(), ping_answer_frame());
    QCOMPARE(run.resets.size(), 0);
    // Only the short last message ends the list and the reset.
    raw.send(messages[2]);
    QTRY_COMPARE(run.resets.size(), 1);
    QCOMPARE(run.model.rowCount(), 2500);
    QCOMPARE(run.cell(1999, 1).toString(), QStringLiteral("000000000002000"));
    QCOMPARE(run.failures.size(), 0);
}

void Tst_enumerate::names_cut_at_first_zero() {
    Raw_server raw;
    Run run;
    run.start(raw);
    QVERIFY(serve_request(raw));
    // An explicit length keeps the bytes after the zero, so the record carries "garbage" after
    // "abc".
    const QByteArray padded = QByteArray("abc\0garbage", 11);
    // The second record checks that non-ASCII bytes come back as the same UTF-8 text, and that the
    // largest 15-digit IMEI survives intact.
    raw.send(list_message(device_record(35, padded) + device_record(999999999999999ull, "Грузовик №7"), 2));
    QTRY_COMPARE(run.resets.size(), 1);
    QCOMPARE(run.cell(0, 2).toString(), QStringLiteral("abc"));
    QCOMPARE(run.cell(1, 2).toString(), QStringLiteral("Грузовик №7"));
    QCOMPARE(run.cell(1, 1).toString(), QStringLiteral("999999999999999"));
}

void Tst_enumerate::broken_second_message() {
    Raw_server raw;
    Run run;
    run.start(raw);
    QVERIFY(serve_request(raw));
    // A full chunk of 1000 and then a frame of type 2 with six zero bytes, which is not a list
    // message.
    raw.send(list_messages(1000).front() + make_frame(2, QByteArray(6, '\0')));
    QTRY_COMPARE(run.failures.size(), 1);
    QCOMPARE(run.failure(),
             QStringLiteral("Нарушение протокола сервером: в ответ на посланное нами сообщение «запрос "
                            "списка устройств у сервера» от сервера пришло сообщение с типом 2 и "
                            "длиной полезной нагрузки 6."));
    // The reset has ended, and the full chunk received before the failure is shown.
    QCOMPARE(run.resets.size(), 1);
    // Rows from chunks received before the failure are kept in the model.
    QCOMPARE(run.model.rowCount(), 1000);
    QCOMPARE(run.cell(999, 1).toString(), QStringLiteral("000000000001000"));
    QVERIFY(raw.wait_client_closed());
    run.model.clear();
    QCOMPARE(run.model.rowCount(), 0);
}

void Tst_enumerate::malformed_list_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("expected");
    const QString head =
        QStringLiteral("Нарушение протокола сервером: в пришедшем от сервера сообщении «список "
                       "устройств от сервера клиенту» ");
    // A valid 57-byte record that the cases below copy and damage one byte at a time.
    const QByteArray good = device_record(1, "a");
    // A one-byte payload cannot hold the two-byte count, and the smallest valid length is 2.
    QTest::newRow("length 1") << make_frame(13, QByteArray(1, '\0'))
                              << head + QStringLiteral(
                                            "поле «длина сообщения» содержит значение 1, а должно быть в "
                                            "диапазоне 2...57002.");
    QByteArray many;
    for (int i = 0; i < 1001; ++i)
        many += good;
    // The records do match the count here, so only the limit of 1000 devices is broken.
    QTest::newRow("count 1001") << list_message(many, 1001)
                                << head + QStringLiteral(
                                              "поле «число устройств» содержит значение 1001, а должно "
                                              "быть в диапазоне 0...1000.");
    // One record with a claimed count of two gives a length of 2 + 57 = 59, against the 2 + 2 × 57
    // = 116 expected.
    QTest::newRow("length against count")
        << list_message(good, 2)
        << head +
               QStringLiteral("поле «длина сообщения» содержит значение 59, что не стыкуется с тем, что поле "
                              "«число устройств» содержит значение 2 (следовательно, поле «длина сообщения» "
                              "должно содержать значение 116).");
    QByteArray letter = good;
    // Byte 7 lies inside the 15 IMEI digits. The damaged record comes second, so the good first
    // record is lost with it.
    letter[7] = 'x';
    QTest::newRow("IMEI not a number")
        << list_message(good + letter, 2)
        << head + QStringLiteral("содержимое поля «IMEI» не является 15-значным десятичным числом.");
    QByteArray imei_zero = good;
    // Byte 15 is the zero after the IMEI, and the space put there is reported by its byte value,
    // 32.
    imei_zero[15] = ' ';
    QTest::newRow("IMEI zero") << list_message(imei_zero, 1)
                               << head + QStringLiteral(
                                             "поле «завершающий ноль IMEI» содержит значение 32, а должно "
                                             "быть 0.");
    QByteArray name_zero = good;
    // Byte 56 is the record's final zero, and 'z' is reported by its byte value, 122.
    name_zero[56] = 'z';
    QTest::newRow("name zero") << list_message(name_zero, 1)
                               << head +
                                      QStringLiteral("поле «завершающий ноль пользовательского имени "
                                                     "устройства» содержит значение 122, а должно быть 0.");
}

void Tst_enumerate::malformed_list() {
    QFETCH(QByteArray, message);
    QFETCH(QString, expected);
    Raw_server raw;
    Run run;
    run.start(raw);
    QVERIFY(serve_request(raw));
    raw.send(message);
    QTRY_COMPARE(run.failures.size(), 1);
    QCOMPARE(run.failure(), expected);
    // A bad record discards its whole chunk; nothing was shown.
    QCOMPARE(run.model.rowCount(), 0);
    // Neither reset signal ends here, since the failing chunk was the first one.
    QCOMPARE(run.resets.size(), 0);
    QVERIFY(raw.wait_client_closed());
}

void Tst_enumerate::login_then_list() {
    Raw_server raw;
    Run run;
    run.start(raw, QStringLiteral("operator"));
    QVERIFY(raw.wait_connection());
    // With a username, the first frame is of type 34 with a three-byte payload rather than the
    // list request.
    QCOMPARE(raw.receive_frame(), make_frame(34, QByteArray(3, '\0')));
    // This answer differs from the refused one in login_refused only in its last byte. After it,
    // the list request follows.
    raw.send(make_frame(35, QByteArray("\x03\x01\x00\x01", 4)));
    QCOMPARE(raw.receive_frame(), make_frame(12));
    raw.send(list_messages(3).front());
    QVERIFY(raw.wait_client_closed());
    QCOMPARE(run.model.rowCount(), 3);
    QCOMPARE(run.failures.size(), 0);
}

void Tst_enumerate::login_refused() {
    Raw_server raw;
    Run run;
    run.start(raw, QStringLiteral("operator"));
    QVERIFY(raw.wait_connection());
    QCOMPARE(raw.receive_frame(), make_frame(34, QByteArray(3, '\0')));
    raw.send(make_frame(35, QByteArray("\x03\x01\x00\x00", 4)));
    QTRY_COMPARE(run.failures.size(), 1);
    QCOMPARE(run.failure(),
             QStringLiteral("Ошибка при авторизации на сервере. Неправильный логин или пароль."));
    QCOMPARE(run.refusals.size(), 1);
    QVERIFY(raw.wait_client_closed());
    // After the refusal, the client sends nothing beyond the login frame before closing.
    QVERIFY(raw.received().isEmpty());

    // A login answer that makes no sense is a failure, not a refusal.
    Raw_server garbled;
    Run broken;
    broken.start(garbled, QStringLiteral("operator"));
    QVERIFY(garbled.wait_connection());
    QCOMPARE(garbled.receive_frame(), make_frame(34, QByteArray(3, '\0')));
    // The answer has the same type but a five-byte payload, and it is reported as a failure with
    // no login_refused signal.
    garbled.send(make_frame(35, QByteArray("\x03\x02\x00\x00\x00", 5)));
    QTRY_COMPARE(broken.failures.size(), 1);
    QCOMPARE(broken.refusals.size(), 0);
}

void Tst_enumerate::transport_failures_name_the_request() {
    {
        Raw_server raw;
        Run run;
        // The server takes the request and never answers, so the 150 ms timeout fires and its text
        // names the request.
        run.params.set(p_enumerate_timeout, true, 150);
        run.start(raw);
        QVERIFY(serve_request(raw));
        QTRY_COMPARE(run.failures.size(), 1);
        QCOMPARE(run.failure(),
                 QStringLiteral("Тайм-аут ожидания ответа на сообщение «запрос списка устройств у "
                                "сервера» (с момента начала передачи сообщения прошло более 150 "
                                "миллисекунд)."));
    }
    {
        Raw_server raw;
        Run run;
        run.start(raw);
        QVERIFY(serve_request(raw));
        // Closing after the request gives the disconnect failure, with Qt's socket error code 1
        // and its text.
        raw.close();
        QTRY_COMPARE(run.failures.size(), 1);
        QCOMPARE(run.failure(),
                 QStringLiteral("Произошёл разрыв TCP-соединения с сервером во время ожидания ответа на "
                                "посланное нами сообщение «запрос списка устройств у сервера». Код "
                                "ошибки = 1 («The remote host closed the connection»)."));
    }
}

// The timeout started with the list request runs through every message of the list: a
// server trickling full messages, each well within the timeout, is still stopped by it.
void Tst_enumerate::timeout_bounds_the_whole_list() {
    Raw_server raw;
    Run run;
    run.params.set(p_enumerate_timeout, true, 1000);
    run.start(raw);
    QVERIFY(serve_request(raw));
    // 9500 devices give ten messages. At one every 300 ms, they would need about 3000 ms against
    // the 1000 ms timeout.
    const std::vector<QByteArray> messages = list_messages(9500);
    size_t sent = 0;
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, &raw, [&] {
        if (sent < messages.size())
            raw.send(messages[sent++]);
    });
    trickle.start(300);
    // The 10-second wait covers the trickle but does not wait for all of it.
    QTRY_COMPARE_WITH_TIMEOUT(run.failures.size(), 1, 10000);
    trickle.stop();
    QCOMPARE(run.failure(), QStringLiteral("Тайм-аут ожидания ответа на сообщение «запрос списка устройств у "
                                           "сервера» (с момента начала передачи сообщения прошло более 1000 "
                                           "миллисекунд)."));
    QVERIFY(sent < messages.size()); // stopped in the middle of the list
    // The reset that began with the first message is ended by the failure.
    QCOMPARE(run.resets.size(), 1);
}

void Tst_enumerate::model_under_tester() {
    Raw_server raw;
    Run run;
    // In QtTest reporting mode, the tester fails the test if the model breaks its contract during
    // the reset, the check, the select-all, the deselect or the clear that follow.
    QAbstractItemModelTester tester(&run.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    run.start(raw);
    QVERIFY(serve_request(raw));
    for (const QByteArray& m : list_messages(2500))
        raw.send(m);
    QTRY_COMPARE(run.resets.size(), 1);
    QVERIFY(run.model.setData(run.model.index(7, 0), Qt::Checked, Qt::CheckStateRole));
    run.model.set_all_selected(true);
    run.model.set_all_selected(false);
    run.model.clear();
    QCOMPARE(run.model.rowCount(), 0);
    QVERIFY(cwd->read_log().isEmpty());
}

void Tst_enumerate::model_selection_and_header() {
    Raw_server raw;
    Run run;
    run.start(raw);
    QVERIFY(serve_request(raw));
    // list_messages gives the same output on each call, so the two calls send 1000 records and
    // then 500.
    raw.send(list_messages(1500)[0] + list_messages(1500)[1]);
    QTRY_COMPARE(run.resets.size(), 1);
    Enumerated& m = run.model;

    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QVERIFY(m.setData(m.index(1200, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(m.setData(m.index(3, 0), Qt::Checked, Qt::CheckStateRole));
    // Checking an already checked row still returns true and emits dataChanged, but selected_count
    // stays at 2.
    QVERIFY(m.setData(m.index(3, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(changed.size(), 3);
    QCOMPARE(m.selected_count(), 2u);
    std::vector<const Enumerated_entry*> chosen = m.selected_entries();
    QCOMPARE(chosen.size(), size_t(2));
    // Entries come in row order, not check order. Row 3 has IMEI 4 and row 1200 has IMEI 1201.
    QCOMPARE(chosen[0]->imei, 4ull);
    QCOMPARE(chosen[1]->imei, 1201ull);
    QVERIFY(m.setData(m.index(3, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(m.selected_count(), 1u);
    // Only the check state in column 0 can be changed. Edits to other columns are refused.
    QVERIFY(!m.setData(m.index(3, 1), QStringLiteral("x"), Qt::EditRole));
    QVERIFY(m.flags(m.index(0, 0)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(m.flags(m.index(0, 1)) & Qt::ItemIsUserCheckable));

    m.set_all_selected(true);
    QCOMPARE(m.selected_count(), 1500u);
    QCOMPARE(m.selected_entries().size(), size_t(1500));
    QCOMPARE(m.data(m.index(1499, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    m.set_all_selected(false);
    QCOMPARE(m.selected_count(), 0u);

    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString());
    QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("IMEI"));
    QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Имя"));
    QCOMPARE(m.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    const QString tip = m.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString();
    QVERIFY(tip.startsWith(
        QStringLiteral("В этом столбце отображаются IMEI устройств, подключенных через\nвыбранный "
                       "вами сервер.\n\nIMEI это International Mobile Equipment Identity "
                       "(международный\nидентификатор мобильного оборудования) GSM-модема")));
    QVERIFY(tip.endsWith(
        QStringLiteral("В этой программе IMEI используется в качестве адреса устройства на\nсервере "
                       "«zelvo_tq_server».\n\nIMEI представляет собой 15-значное целое десятичное "
                       "число.")));
    QCOMPARE(tip,
             QStringLiteral("В этом столбце отображаются IMEI устройств, подключенных через\nвыбранный вами "
                            "сервер.") +
                 device_imei_explanation());
    // Column 1 is the only column with a tooltip.
    QVERIFY(!m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!m.headerData(2, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(cwd->read_log().isEmpty());

    // Outside the three columns, and stale indexes after a clear, are logged.
    QVERIFY(!m.headerData(3, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(cwd->read_log().contains("Неожиданная ошибка №20.2."));
    const QModelIndex stale = m.index(10, 1);
    m.clear();
    QVERIFY(!m.data(stale).isValid());
    QVERIFY(cwd->read_log().contains("Неожиданная ошибка №20.4."));
}

// A list longer than a configuration can hold: the model keeps the first max_rows
// devices, with their names, and counts every device listed.
void Tst_enumerate::model_keeps_first_max_rows() {
    Enumerated model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    Device_list_sink& sink = model;
    // part and names are reused for every chunk, and each Listed_device points into names. Names
    // read back later from chunks already overwritten therefore show that the model kept its own
    // copies.
    std::vector<Listed_device> part(1000);
    std::vector<QByteArray> names(1000);
    sink.list_begin();
    for (int m = 0; m < 1001; ++m) {
        for (int k = 0; k < 1000; ++k) {
            const int i = m * 1000 + k;
            names[size_t(k)] = device_name(i);
            part[size_t(k)] = {uint64_t(i + 1), names[size_t(k)].constData(),
                               uint8_t(names[size_t(k)].size())};
        }
        // take returns true even for chunks past the row limit.
        QVERIFY(sink.take(part.data(), 1000));
    }
    sink.list_end();
    QCOMPARE(resets.size(), 1);
    // The checks below put max_rows at 999999: row 999998 is the last valid one and holds IMEI
    // 999999.
    QCOMPARE(model.rowCount(), Enumerated::max_rows);
    // listed counts every device passed in, 1001 × 1000, not just the rows kept.
    QCOMPARE(model.listed(), 1001000ull);
    QVERIFY(model.is_cut());
    const auto cell = [&](int row, int column) { return model.data(model.index(row, column)).toString(); };
    // Names on both sides of a chunk's end, and the last row kept.
    QCOMPARE(cell(999, 2), QStringLiteral("dev-999"));
    // Rows 999 and 1000 come from different chunks, so a name that goes wrong at a chunk boundary
    // would show here.
    QCOMPARE(cell(1000, 2), QStringLiteral("dev-1000"));
    QCOMPARE(cell(999998, 1), QStringLiteral("000000000999999"));
    QCOMPARE(cell(999998, 2), QStringLiteral("dev-999998"));
    QVERIFY(!model.index(999999, 1).isValid());

    model.set_all_selected(true);
    // Selecting all selects only the rows kept, not every device listed.
    QCOMPARE(model.selected_count(), uint32_t(Enumerated::max_rows));
    const std::vector<const Enumerated_entry*> all = model.selected_entries();
    QCOMPARE(all.size(), size_t(Enumerated::max_rows));
    QCOMPARE(all.back()->imei, 999999ull);
    QCOMPARE(model.name_of(*all.back()), QStringLiteral("dev-999998"));

    // clear also resets listed to zero and turns off is_cut.
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.listed(), 0ull);
    QVERIFY(!model.is_cut());
    QVERIFY(cwd->read_log().isEmpty());
}

// The test needs only an event loop for sockets and timers, so it uses a GUI-less application.
QTEST_GUILESS_MAIN(Tst_enumerate)
#include "tst_enumerate.moc"
