#pragma once

#include "sim/sim.h"

#include <QByteArray>
#include <QJsonObject>

class Config;

// Loads a scenario into the simulator and opens its servers on free ports of 127.0.0.1
// (sim.ports() names them). On failure the running test fails here, with the scenario's or
// the simulator's reason, and the result is false: the caller returns at once, as
// QVERIFY(start_sim(sim, scenario)) does.
bool start_sim(Sim& sim, const QByteArray& scenario);
bool start_sim(Sim& sim, const QJsonObject& scenario);

// Adds a server at 127.0.0.1:port (a simulator's) with the devices 1..count, PIN "1234", as
// the tests' scenarios have them.
void add_local_devices(Config& config, quint16 port, int count);
