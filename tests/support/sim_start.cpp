/*
 * Loads a scenario into a Sim and starts it, turning a failed load or a failed start into a failed
 * QTest with a reason that names the stage. add_local_devices fills a Config with one loopback
 * server and numbered devices.
 */
#include "tests/support/sim_start.h"

#include "config/config.h"

#include <QTest>

namespace {

// Shared tail of both start_sim overloads. start() is tried only after a successful load, and a
// non-empty result from it counts as success. Otherwise the message carries either the load error
// or the reason start() wrote into why.
bool started(Sim& sim, bool loaded, const QString& error) {
    QString why = error;
    if (loaded && !sim.start(&why).isEmpty())
        return true;
    const QString message = (loaded ? QStringLiteral("the simulator did not start: ")
                                    : QStringLiteral("the scenario is faulty: ")) +
                            why;
    // qFail records the failure here, and the false return lets the caller's QVERIFY leave the
    // test at once.
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    return false;
}

} // namespace

bool start_sim(Sim& sim, const QByteArray& scenario) {
    QString error;
    const bool loaded = sim.load(scenario, &error);
    return started(sim, loaded, error);
}

bool start_sim(Sim& sim, const QJsonObject& scenario) {
    QString error;
    const bool loaded = sim.load(scenario, &error);
    return started(sim, loaded, error);
}

void add_local_devices(Config& config, quint16 port, int count) {
    Server s;
    s.address = QStringLiteral("127.0.0.1");
    s.port = port;
    config.add_server(s);
    // IMEIs run from 1 to count, so a count of zero or less adds the server alone.
    for (int i = 1; i <= count; ++i) {
        Device d;
        d.imei = quint64(i);
        d.set_pin("1234");
        config.add_device(d);
    }
}
