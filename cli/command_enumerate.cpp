/*
 * The enumerate subcommand asks one server, given as HOST:PORT, for its devices and prints each
 * one as IMEI and name separated by a tab. An Enumerate object does the exchange and hands each
 * received batch to a Print_devices sink, which writes it at once. A local event loop runs until
 * the enumeration fails, stops being active, or standard output refuses data. A 10 ms timer checks
 * for these conditions.
 */
#include "cli/command_enumerate.h"
#include "cli/fleet_session.h"

#include "app/csv.h"
#include "app/err.h"
#include "cli/output_files.h"
#include "config/config.h"
#include "protocol/enumerate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Writes each message's devices as it arrives, "IMEI<TAB>name" a line: a list of any
// length costs one message of memory.
class Print_devices : public Device_list_sink {
public:
    // take returns true even after an output error; later batches are then dropped. The polling
    // timer in run sees error and quits the loop.
    bool take(const Listed_device* devices, int count) override {
        QByteArray out;
        // The 64 bytes per line is only a reservation; longer lines simply grow the array.
        out.reserve(count * 64);
        for (int i = 0; i < count; ++i) {
            out += imei_latin1(devices[i].imei);
            out += '\t';
            // The name is the server's text: escaped, it stays one line of two fields.
            out += control_escaped(QString::fromUtf8(devices[i].name, devices[i].name_size)).toUtf8();
            out += '\n';
        }
        // A standard output that cannot take them ends the listing (see the loop below).
        if (error.isEmpty()) {
            try {
                write_standard_output(out);
            } catch (const Err& e) {
                error = e.message();
            }
        }
        return true;
    }

    QString error; // why standard output failed, if it did
};

} // namespace

QString Command_enumerate::name() const {
    return QStringLiteral("enumerate");
}

QString Command_enumerate::description() const {
    return QCoreApplication::translate("cli", "Показать устройства, подключенные к серверу: IMEI и имя через "
                                              "табуляцию.");
}

void Command_enumerate::describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("HOST:PORT"),
                                 QCoreApplication::translate("cli", "Адрес и порт сервера."));
    parser.addOption({QStringLiteral("username"),
                      QCoreApplication::translate("cli", "Логин на сервере (пароль - из --password-file)."),
                      QStringLiteral("NAME")});
    Fleet_session::describe(parser);
}

std::pair<int, int> Command_enumerate::positional_count() const {
    return {1, 1};
}

bool split_host_port(const QString& text, QString& host, uint16_t& port) {
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok, 10);
    if (!ok || value > 65535)
        return false;
    host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2); // [::1]:5000
    port = uint16_t(value);
    return true;
}

int Command_enumerate::run(const QCommandLineParser& parser, const Common_options& common) {
    Server server;
    if (!split_host_port(parser.positionalArguments().at(0), server.address, server.port)) {
        print_err(QCoreApplication::translate("cli", "Сервер надо указать в виде АДРЕС:ПОРТ, например "
                                                     "127.0.0.1:5000."));
        print_err(usage_line(parser));
        return exit_usage;
    }
    server.username = parser.value(QStringLiteral("username"));
    // With a login but neither a password file nor a terminal, the password stays empty. It also
    // stays empty when the terminal read fails, since that read sets its output only on success.
    if (!server.username.isEmpty()) {
        if (!common.password_file.isEmpty())
            server.password = read_first_line(common.password_file);
        else if (isatty(STDIN_FILENO))
            read_password_from_terminal(QCoreApplication::translate("cli", "Пароль на сервере"),
                                        server.password);
    }

    Fleet_session fleet(parser);
    Op_params params; // the default timeouts, as a new configuration has them
    Print_devices printer;
    Enumerate enumerate(printer);
    QString failure;
    bool failed = false;
    QEventLoop loop;
    QObject::connect(&enumerate, &Enumerate::failure, &loop, [&](const QString& message) {
        failure = message;
        failed = true;
    });
    QTimer poll;
    poll.setInterval(10);
    // The loop quits on the first tick that sees a server failure, an output error or an inactive
    // enumeration.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (failed || !printer.error.isEmpty() || !enumerate.is_active())
            loop.quit();
    });
    enumerate.start(server, params);
    poll.start();
    loop.exec();
    // The exchange is cancelled whichever condition ended the loop, so an output error also stops
    // the enumeration.
    enumerate.cancel();
    // When standard output failed and the server also failed, only the output error is printed.
    if (!printer.error.isEmpty()) {
        print_err(printer.error);
        return exit_failed;
    }
    // The devices that arrived before a failure have been written all the same.
    if (failed) {
        print_err(failure);
        return exit_failed;
    }
    return exit_ok;
}
