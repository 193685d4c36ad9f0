/*
 * Keeps a fleet record open as the current one for a command's whole run. The constructor opens it
 * from --fleet or the default path, unless --no-fleet is given. The destructor flushes it, prints
 * its pending messages to standard error and clears the current record.
 */
#include "cli/fleet_session.h"

#include "cli/cli_context.h"
#include "operations/fleet_record.h"

#include <QCoreApplication>

void Fleet_session::describe(QCommandLineParser& parser) {
    parser.addOption(
        {QStringLiteral("fleet"),
         QCoreApplication::translate("cli", "База парка устройств (по умолчанию - fleet.sqlite в "
                                            "папке данных пользователя, рядом с journals/)."),
         QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("no-fleet"),
                      QCoreApplication::translate("cli", "Ничего не записывать в базу парка.")});
}

QString fleet_file(const QCommandLineParser& parser) {
    const QString file = parser.value(QStringLiteral("fleet"));
    // An empty value means the option was not given, so the default path is used.
    return file.isEmpty() ? Fleet_record::default_path() : file;
}

Fleet_session::Fleet_session(const QCommandLineParser& parser) {
    if (!parser.isSet(QStringLiteral("no-fleet")))
        Fleet_record::set_current(fleet_file(parser));
}

Fleet_session::~Fleet_session() {
    flush_and_tell();
    // This runs after the flush, since flush_and_tell reaches the record only through current().
    Fleet_record::set_current(QString());
}

void Fleet_session::flush_and_tell() {
    Fleet_record* fleet = Fleet_record::current();
    if (!fleet)
        return;
    fleet->flush();
    for (const QString& text : fleet->take_messages())
        print_err(text);
}
