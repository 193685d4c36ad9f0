#pragma once

#include "sim/sim.h"

#include <QByteArray>
#include <QJsonObject>

// Loads a scenario into the simulator and opens its servers on free ports of 127.0.0.1
// (sim.ports() names them). On failure the running test fails here, with the scenario's or
// the simulator's reason, and the result is false: the caller returns at once, as
// QVERIFY(start_sim(sim, scenario)) does.
bool start_sim(Sim& sim, const QByteArray& scenario);
bool start_sim(Sim& sim, const QJsonObject& scenario);
