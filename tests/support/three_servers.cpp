/*
 * Defines the three-server fixture: the JSON scenario a simulator loads, the configured username
 * and IMEIs for each server, and a renderer that writes that configuration as config text. The
 * text points at the ports the simulator actually opened.
 */
#include "tests/support/three_servers.h"

const QByteArray three_servers_scenario = R"({"servers":[
        {"name":"ok","enumeration":{"devices":[{"imei":35,"name":"Truck 35"},{"imei":36,"name":"Truck 36"},
                                               {"imei":99,"name":"Stranger"}]}},
        {"name":"locked","login":{"username":"op","password":"right"},
         "enumeration":{"devices":[{"imei":40,"name":"Bus 40"}]}},
        {"name":"down","unreachable":true}]})";

const Three_servers_entry three_servers_configured[3] = {
    {QString(), {35, 36, 37}}, {QStringLiteral("op"), {40, 41}}, {QString(), {50}}};

QByteArray three_servers_config_text(const QVector<quint16>& ports) {
    QString text;
    for (int i = 0; i < 3; ++i) {
        const Three_servers_entry& s = three_servers_configured[i];
        // ports.value(i) yields 0 when fewer than three ports are given, so the text still names
        // three servers.
        text += QStringLiteral("server(address \"127.0.0.1\", port %1").arg(ports.value(i));
        if (!s.username.isEmpty())
            text += QStringLiteral(", username \"%1\", password \"wrong\"").arg(s.username);
        text += QStringLiteral(") {");
        for (const quint64 imei : s.imeis)
            text += QStringLiteral(" device(imei %1, pin \"1\")").arg(imei);
        text += QStringLiteral(" }\n");
    }
    return text.toUtf8();
}
