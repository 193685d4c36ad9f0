// The protocol client against the simulator: enumeration with and without a server
// login, as the device dialog and the command-line tool run it.

#include "protocol/enumerate.h"
#include "protocol/enumerated.h"
#include "sim/sim.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>
#include <QtTest>

// Tests the enumeration client against a live simulator, one simulated server per test, checking
// both the rows that reach the model and the simulator's own counters.
class Tst_client_sim : public QObject {
    Q_OBJECT
private slots:
    // Held in a member so the Temp_cwd object lives until the test object is destroyed, across
    // every test function.
    void initTestCase() { cwd = std::make_unique<Temp_cwd>(); }
    void enumeration_data();
    void enumeration();
    void broken_second_message();

private:
    std::unique_ptr<Temp_cwd> cwd;
};

void Tst_client_sim::enumeration_data() {
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("failure");
    // The fragment ends in a comma so it can be spliced in front of the "enumeration" key and
    // still give valid JSON.
    const QByteArray login = R"("login":{"username":"опер","password":"пароль"},)";
    QTest::newRow("0 devices") << QByteArray(R"({"enumeration":{"count":0}})") << ""
                               << "" << 0 << "";
    QTest::newRow("1 device") << QByteArray(R"({"enumeration":{"count":1}})") << ""
                              << "" << 1 << "";
    QTest::newRow("1000 devices") << QByteArray(R"({"enumeration":{"count":1000}})") << ""
                                  << "" << 1000 << "";
    QTest::newRow("2500 devices") << QByteArray(R"({"enumeration":{"count":2500}})") << ""
                                  << "" << 2500 << "";
    QTest::newRow("login accepted") << QByteArray("{" + login + R"("enumeration":{"count":2500}})") << "опер"
                                    << "пароль" << 2500 << "";
    // The password differs from the one in the fragment, so the expected outcome is one failure
    // signal and zero rows.
    QTest::newRow("login refused") << QByteArray("{" + login + R"("enumeration":{"count":3}})") << "опер"
                                   << "не тот" << 0
                                   << "Ошибка при авторизации на сервере. Неправильный логин или пароль.";
    // The expected text reports a 9-byte payload where 8 are required, so the whole enumeration
    // must fail and nothing may be added to the model.
    QTest::newRow("salt answer too long")
        << QByteArray(
               R"({"login":{"username":"op","password":"pw","form":"long_salt"},"enumeration":{"count":3}})")
        << "op"
        << "pw" << 0
        << "Нарушение протокола сервером: в пришедшем от сервера сообщении «ответ на авторизацию на сервере» "
           "поле "
           "«полезная нагрузка сообщения» имеет неправильную длину: 9 байтов (а должно быть 8).";
}

void Tst_client_sim::enumeration() {
    QFETCH(QByteArray, server);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, rows);
    QFETCH(QString, failure);

    Sim sim;
    // The row's server object is wrapped in a one-element "servers" array, which is why only
    // ports[0] is used below.
    QVERIFY(start_sim(sim, "{\"servers\":[" + server + "]}"));
    const auto ports = sim.ports();

    Server s;
    s.address = QStringLiteral("127.0.0.1");
    s.port = ports[0];
    s.username = username;
    s.password = password;
    Enumerated model;
    Enumerate client(model);
    QSignalSpy failures(&client, &Enumerate::failure);
    client.start(s, Op_params());
    // Waits up to 20000 ms for the client to finish, whether it succeeds or fails.
    QTRY_VERIFY_WITH_TIMEOUT(!client.is_active(), 20000);
    if (failure.isEmpty()) {
        QCOMPARE(failures.count(), 0);
    } else {
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), failure);
    }
    QCOMPARE(model.rowCount(), rows);
    if (rows) {
        // Expects device numbers to run consecutively from 100000000000000: with 1000 rows, the
        // last row (index 999) must show 100000000000999.
        QCOMPARE(model.data(model.index(rows - 1, 1)).toString(),
                 imei_text(100000000000000ull + quint64(rows) - 1));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("Device 1"));
    }
    QCOMPARE(sim.violation_count(), 0ull);
    // A finished enumeration is expected only in rows without a failure, so a refused or malformed
    // login must leave the counter at 0.
    QCOMPARE(sim.counters(0).enumerations, failure.isEmpty() ? 1ull : 0ull);
    // Logins are counted only when the row supplies a username; anonymous rows skip this check.
    if (!username.isEmpty())
        QCOMPARE(sim.counters(0).logins_accepted, failure.isEmpty() ? 1ull : 0ull);
}

void Tst_client_sim::broken_second_message() {
    Sim sim;
    // The fault is set on message 2, so the first device-list message should arrive intact.
    QVERIFY(start_sim(
        sim,
        QByteArray(
            R"({"servers":[{"enumeration":{"count":2500,"fault":{"message":2,"kind":"bad_length"}}}]})")));
    const auto ports = sim.ports();
    Server s;
    s.address = QStringLiteral("127.0.0.1");
    s.port = ports[0];
    Enumerated model;
    Enumerate client(model);
    QSignalSpy failures(&client, &Enumerate::failure);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    client.start(s, Op_params());
    // Waits for the failure signal itself rather than for the client to go inactive.
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 20000);
    QVERIFY(failures.at(0).at(0).toString().startsWith(
        QStringLiteral("Нарушение протокола сервером: в пришедшем от "
                       "сервера сообщении «список устройств от сервера "
                       "клиенту»")));
    QCOMPARE(resets.count(), 1);      // the reset begun with the first message has ended
    QCOMPARE(model.rowCount(), 1000); // the first message stays in the model
}

// Runs the tests under a non-GUI application object, as the model and client need only an event
// loop.
QTEST_GUILESS_MAIN(Tst_client_sim)
#include "tst_client_sim.moc"
