// The table of operations as the user and the files see it: the key the command line takes
// leads to the operation, the journal records the key that journals already written carry and
// reads it back to the same operation, the name shown and the upload's name on the device,
// and the bash completion offers the operations the tool knows.

#include "config/config.h"
#include "operations/campaign.h"
#include "operations/journal.h"
#include "operations/operation_table.h"
#include "tests/support/test_util.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

// One server with one device.
void fill(Config& c) {
    std::vector<Server> servers(1);
    servers[0].address = QStringLiteral("127.0.0.1");
    servers[0].port = 1000;
    std::vector<Device> devices(1);
    devices[0].imei = 1;
    c.install(std::move(servers), std::move(devices));
}

// The words of the first "compgen -W '...'" after `after` in the completion script.
QStringList completion_words(const QString& after) {
    // The script is found from the test data folder. A missing file leaves an empty script, so the
    // search finds nothing and the list is empty.
    const QString script =
        QString::fromUtf8(read_bytes(QStringLiteral(ZELVO_TEST_DATA "/../../cli/zelvo_tq_cli.bash")));
    const int at = script.indexOf(after);
    if (at < 0)
        return {};
    // The search starts at the marker, so the words come from the first compgen after it and not
    // from an earlier one in the script.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("compgen -W '([^']*)'")).match(script, at);
    return m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Keys are kept in table order, and the completion script must list them in that same order,
// because the lists are compared whole.
QStringList table_keys(bool uploads_only) {
    QStringList keys;
    for (const Operation& op : operation_table)
        if (!uploads_only || is_upload_kind(op.kind))
            keys << QLatin1String(op.cli_key);
    return keys;
}

} // namespace

class Tst_operation_table : public QObject {
    Q_OBJECT
private slots:
    void init();
    void each_operation_data();
    void each_operation();
    void keys_name_one_operation_each();
    void completion_offers_the_operations();

private:
    std::unique_ptr<Temp_cwd> cwd;
};

// Each test function gets a fresh working folder, so the journal written in one row cannot be read
// back in another.
void Tst_operation_table::init() {
    cwd = std::make_unique<Temp_cwd>();
}

// One row for each operation of the table. code is 0 for kinds other than command, and device_file
// is empty for every row that is not an upload.
void Tst_operation_table::each_operation_data() {
    QTest::addColumn<QString>("cli_key");
    QTest::addColumn<QString>("journal_key"); // as journals written before carry it
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name"); // a command's name shown
    QTest::addColumn<QString>("device_file");
    QTest::addColumn<int>("first_step");
    const int command = int(Campaign_kind::command);
    const int send_command = int(First_step::send_command);
    const int send_file_header = int(First_step::send_file_header);
    QTest::newRow("restart") << "restart"
                             << "restart" << command << 1 << "рестарт устройства"
                             << "" << send_command;
    QTest::newRow("gnss cold start") << "gnss-cold-start"
                                     << "gnss-cold-start" << command << 59 << "холодный старт GNSS-приёмника"
                                     << "" << send_command;
    QTest::newRow("clear black box") << "clear-black-box"
                                     << "clear-black-box" << command << 6 << "очистить 'чёрный ящик'"
                                     << "" << send_command;
    QTest::newRow("factory reset") << "factory-reset"
                                   << "factory-reset" << command << 5 << "сброс к заводским настройкам"
                                   << "" << send_command;
    QTest::newRow("collect") << "collect"
                             << "collect" << int(Campaign_kind::collect) << 0 << ""
                             << "" << int(First_step::send_read_param);
    QTest::newRow("upload firmware") << "upload-firmware"
                                     << "upload-firmware" << int(Campaign_kind::upload_firmware) << 0 << ""
                                     << "FIRMWARE" << send_file_header;
    QTest::newRow("upload settings") << "upload-settings"
                                     << "upload-settings" << int(Campaign_kind::upload_settings) << 0 << ""
                                     << "SETTINGS" << send_file_header;
    // MY.BIN is not in the table; each_operation sets it as the campaign's device_name before the
    // journal identity is taken.
    QTest::newRow("upload under a typed name") << "upload"
                                               << "upload" << int(Campaign_kind::upload_other) << 0 << ""
                                               << "MY.BIN" << send_file_header;
}

void Tst_operation_table::each_operation() {
    QFETCH(QString, cli_key);
    QFETCH(QString, journal_key);
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, device_file);
    QFETCH(int, first_step);

    // The command line's key, as zelvo_tq_cli run takes it.
    const Operation* op = operation_by_cli_key(cli_key);
    QVERIFY(op);
    Campaign campaign;
    // The campaign is filled from the looked-up entry, the way the command line fills it, so the
    // checks below test that kind and code lead back to the same entry.
    campaign.kind = op->kind;
    campaign.command = op->code;
    QCOMPARE(int(campaign.kind), kind);
    // Only commands carry a code; the other kinds are compared by kind alone.
    if (kind == int(Campaign_kind::command))
        QCOMPARE(int(campaign.command), code);
    QCOMPARE(campaign.operation(), op);
    if (op->kind == Campaign_kind::upload_other)
        campaign.device_name = QStringLiteral("MY.BIN");
    // An upload needs file bytes before make_action; the other kinds are given them too, with no
    // effect on what is checked.
    campaign.upload.set(QByteArray("file bytes"));
    Config config;
    fill(config);
    // The configuration's name BEFORE is set first, so a device_file of FIRMWARE or SETTINGS in
    // the journal shows that apply_device_file_name has replaced it.
    config.set_devfname("BEFORE");
    campaign.apply_device_file_name(config);

    const std::unique_ptr<Action> action = campaign.make_action();
    QCOMPARE(int(action->kind()), kind);
    QCOMPARE(action->operation(), op);
    QCOMPARE(bool(action->as_command()), kind == int(Campaign_kind::command));
    QCOMPARE(bool(action->as_collection()), kind == int(Campaign_kind::collect));
    QCOMPARE(bool(action->as_upload()), campaign.is_upload());
    if (const Action_cmd* cmd = action->as_command()) {
        QCOMPARE(int(cmd->code), code);
        QCOMPARE(cmd->name, name);
        QCOMPARE(command_name(uint8_t(code)), name);
    }
    Collected_values values;
    // param_index starts at 7, an arbitrary value; only the step returned by first_step is
    // checked.
    uint32_t param_index = 7;
    QCOMPARE(int(action->first_step(values, param_index)), first_step);

    // The journal: the bytes of its first record, and the operation read back from them.
    const Journal_identity id =
        journal_identity(*action, config, campaign.is_upload() ? QStringLiteral("file.bin") : QString());
    QCOMPARE(id.device_file, device_file);
    const QString path = cwd->file(QStringLiteral("run.jsonl"));
    {
        Journal_writer writer(config);
        writer.start(path, id);
        // Every kind records the value 42 for the device. The check at the end shows that a
        // command's record reads back with no values, while the other kinds keep them.
        writer.outcome(0, Outcome::succeeded, QString(), Collected_values{QByteArray("42")});
        writer.finish(Journal_writer::End::finished);
        QCOMPARE(writer.error(), QString());
    }
    const QByteArray first_line = read_bytes(path).split('\n').value(0);
    // The first record must begin with exactly these bytes and the journal key. Changing a
    // journal_key in the table would stop journals already written from leading back to their
    // operation.
    const QByteArray opening =
        QByteArray("{\"record\":\"start\",\"version\":1,\"operation\":\"") + journal_key.toUtf8() + "\",";
    QVERIFY2(first_line.startsWith(opening), first_line.constData());
    const Journal_contents contents = read_journal(path);
    QCOMPARE(contents.identity.operation, journal_key);
    QCOMPARE(operation_by_journal_key(contents.identity.operation), op);
    QCOMPARE(contents.identity.device_file, device_file);
    // An empty error means the journal just written is taken as belonging to the same run, so a
    // resume would accept it.
    QCOMPARE(journal_mismatch(path, contents.identity, id).error(), QString());
    // A collection's device records carry the values read, and an upload's what it read of the
    // tracker (its model and version); a command's nothing.
    const Journal_outcome outcome = contents.outcomes.value(QStringLiteral("127.0.0.1:1000/000000000000001"));
    QCOMPARE(outcome.what, Outcome::succeeded);
    QCOMPARE(outcome.values.isEmpty(), kind == int(Campaign_kind::command));
}

// The table has to name each operation once. Each check passes the key as its message, so a
// failure shows which entry is repeated.
void Tst_operation_table::keys_name_one_operation_each() {
    QSet<QString> cli_keys, journal_keys;
    QSet<int> kinds_and_codes;
    for (const Operation& op : operation_table) {
        const QString cli = QLatin1String(op.cli_key);
        const QString journal = QLatin1String(op.journal_key);
        QVERIFY2(!cli_keys.contains(cli), op.cli_key);
        QVERIFY2(!journal_keys.contains(journal), op.journal_key);
        // Kind and code share one int: the kind sits above the low 8 bits and the code in them.
        // For example, a command with code 59 makes int(kind) × 256 + 59.
        QVERIFY2(!kinds_and_codes.contains(int(op.kind) << 8 | op.code), op.cli_key);
        cli_keys << cli;
        journal_keys << journal;
        kinds_and_codes << (int(op.kind) << 8 | op.code);
        // Each lookup must return the table's own entry by address, not an equal copy.
        QCOMPARE(operation_by_cli_key(cli), &op);
        QCOMPARE(operation_by_journal_key(journal), &op);
        QCOMPARE(find_operation(op.kind, op.code), &op);
        // Every operation of a kind starts alike, so a kind has one first step.
        QCOMPARE(int(op.first_step), int(first_step_of(op.kind)));
    }
    // Every kind has its operation; other words and other cases name none.
    for (int k = int(Campaign_kind::command); k <= int(Campaign_kind::upload_other); ++k)
        QVERIFY(find_operation(Campaign_kind(k), k == int(Campaign_kind::command) ? cmd_restart : 0));
    // cmd_read_param has a name through command_name but is not an operation that a campaign can
    // run.
    QVERIFY(!find_operation(Campaign_kind::command, cmd_read_param));
    QCOMPARE(command_name(cmd_read_param), QStringLiteral("считать параметр"));
    // Lookups match the whole key exactly: a capital letter, a trailing space, an empty word or an
    // unknown word all find nothing.
    for (const char* word : {"Restart", "reboot", "", "upload ", "command-1"}) {
        QVERIFY2(!operation_by_cli_key(QLatin1String(word)), word);
        QVERIFY2(!operation_by_journal_key(QLatin1String(word)), word);
    }
}

void Tst_operation_table::completion_offers_the_operations() {
    // The markers are the case labels of the script. Under run every key of the table is offered;
    // under --operation only the upload kinds are offered.
    QCOMPARE(completion_words(QStringLiteral("\n    run)")), table_keys(false));
    QCOMPARE(completion_words(QStringLiteral("\n    --operation)")), table_keys(true));
}

QTEST_GUILESS_MAIN(Tst_operation_table)
#include "tst_operation_table.moc"
