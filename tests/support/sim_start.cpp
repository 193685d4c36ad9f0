#include "tests/support/sim_start.h"

#include <QTest>

namespace {

bool started(Sim& sim, bool loaded, const QString& error) {
    QString why = error;
    if (loaded && !sim.start(&why).isEmpty())
        return true;
    const QString message = (loaded ? QStringLiteral("the simulator did not start: ")
                                    : QStringLiteral("the scenario is faulty: ")) +
                            why;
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
