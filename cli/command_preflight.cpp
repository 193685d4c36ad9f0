#include "cli/command_preflight.h"

#include "app/crc32.h"
#include "app/csv.h"
#include "app/err.h"
#include "app/file_read.h"
#include "app/validators.h"
#include "cli/config_io.h"
#include "cli/output_files.h"
#include "config/config.h"
#include "config/config_writer.h"
#include "operations/preflight.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

QString tr_cli(const char* text) {
    return QCoreApplication::translate("cli", text);
}

QString login_text(const Preflight_server& s) {
    switch (s.login) {
    case Preflight_server::login_none:
        return tr_cli(QT_TRANSLATE_NOOP("cli", "нет"));
    case Preflight_server::login_accepted:
        return tr_cli(QT_TRANSLATE_NOOP("cli", "принят"));
    case Preflight_server::login_refused:
        return tr_cli(QT_TRANSLATE_NOOP("cli", "отклонён"));
    case Preflight_server::login_unknown:
        break;
    }
    return QStringLiteral("?");
}

// Columns padded to their widest cell; numbers to the right.
QString table_text(const std::vector<QStringList>& rows, const std::vector<bool>& right) {
    std::vector<int> width(rows.front().size(), 0);
    for (const auto& row : rows)
        for (int c = 0; c < row.size(); ++c)
            width[size_t(c)] = std::max(width[size_t(c)], int(row[c].size()));
    QString out;
    for (const auto& row : rows) {
        QString line;
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += QStringLiteral("  ");
            line += right[size_t(c)] ? row[c].rightJustified(width[size_t(c)])
                                     : row[c].leftJustified(width[size_t(c)]);
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

QString report_text(const Config& config, const Preflight& check) {
    const QString yes = tr_cli(QT_TRANSLATE_NOOP("cli", "да"));
    const QString no = tr_cli(QT_TRANSLATE_NOOP("cli", "нет"));
    std::vector<QStringList> rows;
    rows.push_back(
        {tr_cli(QT_TRANSLATE_NOOP("cli", "Адрес")), tr_cli(QT_TRANSLATE_NOOP("cli", "Порт")),
         tr_cli(QT_TRANSLATE_NOOP("cli", "Доступен")), tr_cli(QT_TRANSLATE_NOOP("cli", "Соединение, мс")),
         tr_cli(QT_TRANSLATE_NOOP("cli", "Логин")), tr_cli(QT_TRANSLATE_NOOP("cli", "В конфигурации")),
         tr_cli(QT_TRANSLATE_NOOP("cli", "На связи")), tr_cli(QT_TRANSLATE_NOOP("cli", "Не на связи")),
         tr_cli(QT_TRANSLATE_NOOP("cli", "Не в конфигурации"))});
    uint64_t configured = 0, online = 0, unconfigured = 0;
    int answered = 0;
    QString errors;
    for (size_t i = 0; i < check.servers().size(); ++i) {
        const Preflight_server& r = check.servers()[i];
        const Server& s = config.servers()[i];
        const QString dash = QStringLiteral("-");
        rows.push_back({s.address, QString::number(s.port), r.reachable ? yes : no,
                        r.reachable ? QString::number(r.connect_ms) : dash,
                        r.reachable ? login_text(r) : dash, QString::number(r.configured),
                        r.listed ? QString::number(r.online) : dash, QString::number(r.offline()),
                        r.listed ? QString::number(r.not_configured) : dash});
        configured += r.configured;
        online += r.online;
        unconfigured += r.not_configured;
        if (r.done && r.answered())
            ++answered;
        if (!r.error.isEmpty())
            errors += QStringLiteral("%1:%2: %3\n").arg(s.address).arg(s.port).arg(r.error);
    }
    QString out = table_text(rows, {false, true, false, true, false, true, true, true, true});
    out +=
        tr_cli(QT_TRANSLATE_NOOP("cli", "Серверов: %1, ответили: %2. Устройств в конфигурации: %3, на связи: "
                                        "%4, не на связи: %5. На связи, но не в конфигурации: %6."))
            .arg(check.servers().size())
            .arg(answered)
            .arg(configured)
            .arg(online)
            .arg(configured - online)
            .arg(unconfigured) +
        QLatin1Char('\n');
    if (!errors.isEmpty())
        out += QLatin1Char('\n') + errors;
    return out;
}

// One row per configured device, then one per device listed but not configured.
QByteArray results_csv(const Config& config, const Preflight& check) {
    QByteArray out =
        csv_line({QStringLiteral("address"), QStringLiteral("port"), QStringLiteral("imei"),
                  QStringLiteral("online"), QStringLiteral("name"), QStringLiteral("configured")});
    const QString yes = QStringLiteral("yes");
    const QString no = QStringLiteral("no");
    const auto& devices = config.devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        const Server& s = config.servers()[devices[i].server];
        const bool on = check.is_online(i);
        out += csv_line({s.address, QString::number(s.port), imei_text(devices[i].imei), on ? yes : no,
                         check.reported_name(i), yes});
    }
    for (const Preflight_unconfigured& e : check.unconfigured()) {
        const Server& s = config.servers()[e.server];
        out += csv_line({s.address, QString::number(s.port), imei_text(e.imei), yes, e.name, no});
    }
    return out;
}

} // namespace

QString Command_preflight::name() const {
    return QStringLiteral("preflight");
}

QString Command_preflight::description() const {
    return QCoreApplication::translate("cli",
                                       "Проверить перед операцией: отвечают ли серверы, принимают ли логин и "
                                       "какие устройства на связи.");
}

void Command_preflight::describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("CONFIG"),
                                 QCoreApplication::translate("cli", "Файл конфигурации."));
    parser.addOption({QStringLiteral("upload"),
                      QCoreApplication::translate("cli", "Проверить и файл для загрузки: размер и CRC-32."),
                      QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("device-name"),
         QCoreApplication::translate("cli", "Имя файла на устройстве (с --upload; по умолчанию - из "
                                            "конфигурации)."),
         QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("results"),
         QCoreApplication::translate("cli", "Записать по строке на устройство в CSV: адрес, порт, "
                                            "IMEI, на связи yes/no, имя от сервера, в конфигурации "
                                            "yes/no (- для стандартного вывода)."),
         QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("online-config"),
         QCoreApplication::translate("cli", "Записать конфигурацию только из устройств, которые на связи."),
         QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("offline-config"),
         QCoreApplication::translate("cli", "Записать конфигурацию только из устройств, которые не на "
                                            "связи (и устройств серверов, которые не ответили)."),
         QStringLiteral("FILE")});
    parser.setApplicationDescription(
        description() + QStringLiteral("\n\n") +
        QCoreApplication::translate("cli", "Пример (демонстрационный симулятор запущен, см. README):") +
        QStringLiteral("\n  zelvo_tq_cli preflight sim/demo/demo.zelvo_tq_upload --results preflight.csv "
                       "--offline-config offline.zelvo_tq_upload\n\n") +
        QCoreApplication::translate("cli",
                                    "Код возврата: 0 - все серверы ответили и приняли логин, 1 - нет, 2 - "
                                    "ошибка в параметрах, файле конфигурации или файле для загрузки."));
}

std::pair<int, int> Command_preflight::positional_count() const {
    return {1, 1};
}

int Command_preflight::run(const QCommandLineParser& parser, const Common_options& common) {
    const bool upload = parser.isSet(QStringLiteral("upload"));
    if (parser.isSet(QStringLiteral("device-name")) && !upload) {
        print_err(QCoreApplication::translate("cli", "Параметр --device-name задают вместе с --upload."));
        print_err(usage_line(parser));
        return exit_usage;
    }
    Config config;
    try {
        load_configuration(parser.positionalArguments().at(0), common, config);
        if (upload) {
            QByteArray device_name = config.devfname_text();
            if (parser.isSet(QStringLiteral("device-name"))) {
                const QString label = QCoreApplication::translate("ActionsForm", "Имя файла на устройстве");
                const QString typed = parser.value(QStringLiteral("device-name"));
                require_text(typed, label);
                device_name = read_printable_ascii(typed, devfname_size - 1, label);
            }
            QByteArray bytes;
            const QString file = parser.value(QStringLiteral("upload"));
            read_required_file(file, bytes);
            print_out(
                QCoreApplication::translate("cli", "Файл «%1»: %2 байт, CRC-32 %3, имя на устройстве «%4».")
                    .arg(file)
                    .arg(bytes.size())
                    .arg(QStringLiteral("%1").arg(crc32(bytes.constData(), size_t(bytes.size())), 8, 16,
                                                  QLatin1Char('0')))
                    .arg(QString::fromLatin1(device_name)));
        }
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }

    Preflight check(config);
    check.set_keep_unconfigured(parser.isSet(QStringLiteral("results")));
    QEventLoop loop;
    QObject::connect(&check, &Preflight::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    check.start();
    if (check.is_running())
        loop.exec();

    print_out(report_text(config, check).chopped(1));
    try {
        if (parser.isSet(QStringLiteral("results")))
            write_output(parser.value(QStringLiteral("results")), results_csv(config, check));
        const auto& devices = config.devices();
        auto online = [&](const Device& d) { return check.is_online(size_t(&d - devices.data())); };
        if (parser.isSet(QStringLiteral("online-config")))
            save_devices(parser.value(QStringLiteral("online-config")), *config.reduced_copy(online), common);
        if (parser.isSet(QStringLiteral("offline-config")))
            save_devices(parser.value(QStringLiteral("offline-config")),
                         *config.reduced_copy([&](const Device& d) { return !online(d); }), common);
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }
    return check.all_answered() ? exit_ok : exit_failed;
}
