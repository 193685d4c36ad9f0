#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <vector>

// Three servers as a pre-flight check meets them: "ok" lists IMEI 35, 36 and 99 (a stranger to
// the configuration), "locked" wants the login op / right and lists IMEI 40, "down" accepts no
// connection. The configuration names three devices on the first (37 offline), two on the
// second with the wrong password, one on the third.
extern const QByteArray three_servers_scenario;

struct Three_servers_entry {
    QString username; // with the password "wrong" when not empty
    std::vector<quint64> imeis;
};
extern const Three_servers_entry three_servers_configured[3];

// The configuration above as text, for the servers started on `ports`.
QByteArray three_servers_config_text(const QVector<quint16>& ports);
