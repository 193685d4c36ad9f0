// zelvo_tq_cli report: the page made from known journals, read back with an XML parser (the
// page is kept XML-well-formed, its SVG included) for the counts, the servers, the reasons and
// the failed devices; nothing in it that reaches outside the file; text from a journal
// escaped; journals combined; both languages with their plural forms; a real browser
// renders it.

#include "tests/support/program_run.h"
#include "tests/support/test_util.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>

namespace {
// The CLI path is compiled in through ZELVO_BINARY_DIR. init checks that it exists before every
// test.
const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

// Builds a journal's start record as one JSON line. extra is pasted after the device count as raw
// JSON, so it must start with a comma. For example, start_record(",\"shard\":\"1/2\"", 3) gives
// ..."devices":3,"shard":"1/2","time":... The device count is what the page reports as the total.
QByteArray start_record(const QByteArray& extra = {}, int devices = 8) {
    return "{\"record\":\"start\",\"version\":1,\"operation\":\"restart\",\"file\":null,\"size\":null,"
           "\"crc32\":null,"
           "\"device_file\":\"\",\"sensors\":[],\"config\":\"9f2c\",\"servers\":2,\"devices\":" +
           QByteArray::number(devices) + extra + ",\"time\":\"2026-12-13T05:40:00.000Z\"}\n";
}

QByteArray device(const char* server, int imei, const char* what, const QByteArray& text, const char* time) {
    return "{\"record\":\"device\",\"server\":\"" + QByteArray(server) + "\",\"imei\":\"" +
           QByteArray::number(imei).rightJustified(15, '0') + "\",\"class\":\"" + what + "\",\"text\":\"" +
           text + "\",\"time\":\"2026-12-13T" + time + "Z\"}\n";
}

const QByteArray no_link = "Нет связи между устройством и сервером.";
const QByteArray pin = "Устройство отвергло указанный PIN-код.";

// What a test reads of a page: the text of each element with an id, and the cells of each
// table row by the row's class.
struct Page {
    QString error; // the XML parser's, empty when the page is well-formed
    // Keyed by id; each entry holds the text of the element and of every element inside it.
    std::map<QString, QString> by_id;
    std::map<QString, QList<QStringList>> rows; // "server", "reason", "class"
    QString text;                               // every text node
    QStringList links;                          // elements that would fetch or link (src, href)
    // Counts svg start elements anywhere in the page.
    int svgs = 0;
};

// The page is read as XML, so a page that is not well-formed sets error and is read only up to
// that point. Cell text is collected between the start and end of each td or th, and a row is
// stored when its tr ends.
Page parse(const QByteArray& html) {
    Page page;
    QXmlStreamReader xml(html);
    // An entry is pushed for every start element, empty when it has no id, so each end element
    // pops its own.
    QStringList open_ids; // the id of every open element ("" for none)
    QString row_class;
    QStringList cells;
    QString cell;
    // The depth is 1 inside a cell, plus one for each element open within it, so text in nested
    // elements still lands in the cell.
    int depth_in_cell = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            open_ids << xml.attributes().value(QLatin1String("id")).toString();
            // One entry is added per src or href attribute, so an element with both is listed
            // twice. The element name is recorded, not the address.
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == QLatin1String("src") || a.name() == QLatin1String("href"))
                    page.links << xml.name().toString();
            if (xml.name() == QLatin1String("script") || xml.name() == QLatin1String("link") ||
                xml.name() == QLatin1String("img") || xml.name() == QLatin1String("iframe"))
                page.links << xml.name().toString();
            if (xml.name() == QLatin1String("svg"))
                ++page.svgs;
            if (xml.name() == QLatin1String("tr")) {
                row_class = xml.attributes().value(QLatin1String("class")).toString();
                cells.clear();
            }
            if (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th")) {
                cell.clear();
                depth_in_cell = 1;
            } else if (depth_in_cell) {
                ++depth_in_cell;
            }
        } else if (xml.isEndElement()) {
            const QString id = open_ids.takeLast();
            Q_UNUSED(id);
            if (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th")) {
                cells << cell.trimmed();
                depth_in_cell = 0;
            } else if (depth_in_cell) {
                --depth_in_cell;
            }
            // Rows without a class attribute are not stored. A row's cells since its tr began are
            // kept under its class.
            if (xml.name() == QLatin1String("tr") && !row_class.isEmpty())
                page.rows[row_class] << cells;
        } else if (xml.isCharacters()) {
            const QString t = xml.text().toString();
            page.text += t;
            if (depth_in_cell)
                cell += t;
            // Text counts for every open element with an id, so an outer id such as
            // "failed-devices" gathers all the text of its rows.
            for (const QString& id : qAsConst(open_ids))
                if (!id.isEmpty())
                    page.by_id[id] += t;
        }
    }
    if (xml.hasError())
        page.error = QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
    return page;
}

// Nothing on the page reaches outside it: no script, no address, no file beside it.
void verify_self_contained(const QByteArray& html) {
    // Case-insensitive patterns for anything that would load or link: script tags, javascript: and
    // other URL schemes, data: URIs, and CSS url( and @import. The check runs over the raw page,
    // so an escaped "&lt;script" from a journal does not match.
    static const QRegularExpression outside(
        QStringLiteral("<script|javascript:|https?:|file:|ftp:|data:|url\\(|@import"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = outside.match(QString::fromUtf8(html));
    QVERIFY2(!m.hasMatch(), qPrintable(m.captured(0)));
}

} // namespace

// init runs before each test, giving each one a fresh temporary working directory. No simulator is
// used; every page is made from journal files alone.
class Tst_report : public QObject {
    Q_OBJECT
private slots:
    void init();
    void known_journal_counts();
    void journals_combined_by_device();
    void journal_text_escaped();
    void languages_and_plural_forms_data();
    void languages_and_plural_forms();
    void failed_list_capped();
    void refusals_data();
    void refusals();
    void browser_renders_the_report();

private:
    Program_result report(const QStringList& args) {
        return run_program(cli_path, QStringList{QStringLiteral("report")} + args, *cwd);
    }
    // The report of journals as the tool writes it to a file, parsed; empty on failure.
    QByteArray report_html(const QStringList& journals, const QStringList& extra = {}) {
        // The output is removed first, so the bytes read back are this run's and not an earlier
        // one's.
        const QString out = cwd->file(QStringLiteral("report.html"));
        QFile::remove(out);
        const Program_result r =
            report(journals +
                   QStringList{QStringLiteral("--out"), out, QStringLiteral("--lang"), QStringLiteral("ru")} +
                   extra);
        // On failure, the program's standard error is logged and an empty array is returned, which
        // the callers' isEmpty and parse checks then catch.
        if (r.code != 0)
            qWarning("%s", r.err.constData());
        return r.code == 0 ? read_bytes(out) : QByteArray();
    }
    // A restart over two servers: 47101 with devices 1-5, 47102 with 6-8; a resume in between.
    QString write_known_journal();

    std::unique_ptr<Temp_cwd> cwd;
};

void Tst_report::init() {
    QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path));
    cwd = std::make_unique<Temp_cwd>();
}

// The expected outcomes per device are these. 1 succeeded and its later failure is ignored; 2
// refused; 3 succeeded on retry; 4 not reached; 5 unrecorded. 6 succeeded; 7 cancelled, its last
// record; 8 unrecorded. Hence 3 succeeded, 1 refused, 1 not reached, 1 cancelled and 2 unrecorded.
QString Tst_report::write_known_journal() {
    // The addresses are only text in the journal; no server is contacted.
    const char* a = "127.0.0.1:47101";
    const char* b = "127.0.0.1:47102";
    const QByteArray journal =
        start_record() + device(a, 1, "succeeded", "", "05:40:01.000") +
        device(a, 2, "refused", pin, "05:40:02.000") + device(a, 3, "not-reached", no_link, "05:40:03.000") +
        device(a, 4, "not-reached", no_link, "05:41:10.000") + device(b, 6, "succeeded", "", "05:40:05.000") +
        device(b, 7, "not-reached", no_link, "05:40:06.000") +
        "{\"record\":\"end\",\"state\":\"cancelled\",\"time\":\"2026-12-13T05:42:00.000Z\"}\n"
        "{\"record\":\"resume\",\"time\":\"2026-12-13T06:00:00.000Z\",\"remaining\":6}\n" +
        // The retry of 3 succeeds; 4 stays not reached; 1's later failure does not undo its
        // success; 8 is never recorded (the run was cut off).
        device(a, 3, "succeeded", "", "06:00:01.000") + device(a, 4, "not-reached", no_link, "06:00:02.000") +
        device(a, 1, "not-reached", no_link, "06:00:03.000") + device(b, 7, "cancelled", "", "06:00:04.500");
    const QString path = cwd->file(QStringLiteral("known.jsonl"));
    write_bytes(path, journal);
    return path;
}

void Tst_report::known_journal_counts() {
    const QByteArray html = report_html({write_known_journal()});
    QVERIFY(!html.isEmpty());
    verify_self_contained(html);
    const Page page = parse(html);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QCOMPARE(page.links, QStringList());
    QCOMPARE(page.svgs, 2); // the outcome bar and the chart over time
    QCOMPARE(page.by_id.at(QStringLiteral("count-succeeded")), QStringLiteral("3"));
    QCOMPARE(page.by_id.at(QStringLiteral("count-refused")), QStringLiteral("1"));
    QCOMPARE(page.by_id.at(QStringLiteral("count-not-reached")), QStringLiteral("1"));
    QCOMPARE(page.by_id.at(QStringLiteral("count-cancelled")), QStringLiteral("1"));
    // 5 and 8: the journal has no outcome of theirs.
    QCOMPARE(page.by_id.at(QStringLiteral("count-unrecorded")), QStringLiteral("2"));
    // The total is the start record's device count, 8, not the 6 devices recorded.
    QCOMPARE(page.by_id.at(QStringLiteral("total")), QStringLiteral("8 устройств"));
    // Failed counts refused, not reached and cancelled: 1 + 1 + 1 = 3. Unrecorded devices are not
    // among them.
    QCOMPARE(page.by_id.at(QStringLiteral("failed")), QStringLiteral("3"));
    QCOMPARE(page.by_id.at(QStringLiteral("operation")), QStringLiteral("restart"));
    // The journal ends cancelled and then resumes with no later end record. The page shows this as
    // not finished, interrupted.
    QCOMPARE(page.by_id.at(QStringLiteral("state")), QStringLiteral("не завершена (прервана)"));

    // Server, devices, succeeded, refused, not reached, cancelled, first and last outcome.
    const QList<QStringList>& servers = page.rows.at(QStringLiteral("server"));
    // 47101 recorded devices 1-4: 2 succeeded (1 and 3), 1 refused, 1 not reached, 0 cancelled.
    // 47102 recorded 6 and 7: 1 succeeded, 1 cancelled. Unrecorded devices 5 and 8 are not counted
    // in the server rows.
    QCOMPARE(servers.size(), 2);
    QCOMPARE(servers[0].mid(0, 6),
             (QStringList{QStringLiteral("127.0.0.1:47101"), QStringLiteral("4"), QStringLiteral("2"),
                          QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));
    QCOMPARE(servers[1].mid(0, 6),
             (QStringList{QStringLiteral("127.0.0.1:47102"), QStringLiteral("2"), QStringLiteral("1"),
                          QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")}));
    // Cells 6 and 7 are the first and last outcome times, compared as strings. For 47101 the first
    // is at 05:40:01 and the last at 06:00:03, in the resumed run.
    QVERIFY(servers[0][6] < servers[0][7]);

    // The overall failures come first: the classes in order, each reason with its devices.
    const QList<QStringList>& reasons = page.rows.at(QStringLiteral("reason"));
    // Reasons follow class order: refused, then not reached, then cancelled, whose record has no
    // text. The no-link records of 1 and 3 are outweighed by their successes, so no link counts
    // only device 4.
    QCOMPARE(reasons[0].mid(0, 2), (QStringList{QString::fromUtf8(pin), QStringLiteral("1")}));
    QCOMPARE(reasons[1].mid(0, 2), (QStringList{QString::fromUtf8(no_link), QStringLiteral("1")}));
    QCOMPARE(reasons[2].mid(0, 2), (QStringList{QStringLiteral("(без текста)"), QStringLiteral("1")}));
    const QList<QStringList>& classes = page.rows.at(QStringLiteral("class"));
    QCOMPARE(classes[0].mid(0, 2), (QStringList{QStringLiteral("отказ устройства"), QStringLiteral("1")}));
    QCOMPARE(classes[1].mid(0, 2), (QStringList{QStringLiteral("нет связи"), QStringLiteral("1")}));
    QCOMPARE(classes[2].mid(0, 2), (QStringList{QStringLiteral("отменено"), QStringLiteral("1")}));
    // Then per server, the one with the most failures first.
    QCOMPARE(page.by_id.at(QStringLiteral("reasons-1")).count(QString::fromUtf8(pin)), 1);
    // 47101 failed with devices 2 and 4, 47102 with device 7.
    QVERIFY(page.text.contains(QStringLiteral("Сервер 127.0.0.1:47101: 2")));
    QVERIFY(page.text.contains(QStringLiteral("Сервер 127.0.0.1:47102: 1")));

    // The failed devices by class, server and IMEI.
    const QString failed = page.by_id.at(QStringLiteral("failed-devices"));
    // Failed devices are ordered by class first, whatever their server: refused 2, then not
    // reached 4, then cancelled 7.
    QVERIFY(failed.indexOf(QStringLiteral("000000000000002")) <
            failed.indexOf(QStringLiteral("000000000000004")));
    QVERIFY(failed.indexOf(QStringLiteral("000000000000004")) <
            failed.indexOf(QStringLiteral("000000000000007")));
    QVERIFY(!failed.contains(QStringLiteral("000000000000001")));
    QVERIFY(!failed.contains(QStringLiteral("000000000000003")));
    // All three failed devices fit in the list, so no note about hidden ones is written.
    QVERIFY(!page.by_id.count(QStringLiteral("failed-rest")));
    // The journal's two runs.
    QVERIFY(page.by_id.at(QStringLiteral("journals")).contains(QStringLiteral("known.jsonl")));
}

void Tst_report::journals_combined_by_device() {
    const char* a = "127.0.0.1:47101";
    // Two shards of three devices each, then a rerun. Combined, 1, 2 (on the rerun), 4 and 5
    // succeeded, 3 was refused and 6 not reached. The total is 3 + 3 = 6 from the shards' start
    // records; the rerun's count of 2 is not added, and part1 named twice counts once.
    const QString one = cwd->file(QStringLiteral("part1.jsonl"));
    const QString two = cwd->file(QStringLiteral("part2.jsonl"));
    const QString rerun = cwd->file(QStringLiteral("rerun.jsonl"));
    write_bytes(one, start_record(",\"shard\":\"1/2\"", 3) + device(a, 1, "succeeded", "", "05:40:01.000") +
                         device(a, 2, "not-reached", no_link, "05:40:02.000") +
                         device(a, 3, "refused", pin, "05:40:03.000"));
    write_bytes(two, start_record(",\"shard\":\"2/2\"", 3) + device(a, 4, "succeeded", "", "05:40:01.000") +
                         device(a, 5, "succeeded", "", "05:40:02.000") +
                         device(a, 6, "not-reached", no_link, "05:40:03.000"));
    // A later run over the failed devices: 2 now succeeds, 6 still not reached, 3 not run.
    write_bytes(rerun, start_record({}, 2) + device(a, 2, "succeeded", "", "07:00:01.000") +
                           device(a, 6, "not-reached", no_link, "07:00:02.000"));
    const QByteArray html = report_html({one, two, rerun, one}); // a journal named twice counts once
    QVERIFY(!html.isEmpty());
    const Page page = parse(html);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QCOMPARE(page.by_id.at(QStringLiteral("total")), QStringLiteral("6 устройств"));
    QCOMPARE(page.by_id.at(QStringLiteral("count-succeeded")), QStringLiteral("4"));
    QCOMPARE(page.by_id.at(QStringLiteral("count-refused")), QStringLiteral("1"));
    QCOMPARE(page.by_id.at(QStringLiteral("count-not-reached")), QStringLiteral("1"));
    // Every device has an outcome, so the unrecorded count is left off the page entirely.
    QVERIFY(!page.by_id.count(QStringLiteral("count-unrecorded")));
    QCOMPARE(page.rows.at(QStringLiteral("server")).size(), 1);
    QCOMPARE(page.rows.at(QStringLiteral("server"))[0][1], QStringLiteral("6"));
    // The shard names come from the start records; the rerun has none.
    QCOMPARE(page.by_id.at(QStringLiteral("shards")), QStringLiteral("1/2, 2/2"));
    QCOMPARE(page.by_id.at(QStringLiteral("failed-devices")).count(QStringLiteral("000000000000006")), 1);
    QVERIFY(!page.by_id.at(QStringLiteral("failed-devices")).contains(QStringLiteral("000000000000002")));
    const QString journals = page.by_id.at(QStringLiteral("journals"));
    for (const char* name : {"part1.jsonl", "part2.jsonl", "rerun.jsonl"})
        QCOMPARE(journals.count(QLatin1String(name)), 1);
}

void Tst_report::journal_text_escaped() {
    // A journal is outside input: its file name, server and reasons must stay text.
    const QByteArray hostile = R"(<script>alert(\"x\")</script> & 'q' <img src=x onerror=alert(1)> ]]>)";
    const QString hostile_text =
        QStringLiteral("<script>alert(\"x\")</script> & 'q' <img src=x onerror=alert(1)> ]]>");
    const QByteArray start = "{\"record\":\"start\",\"version\":1,\"operation\":\"upload\",\"file\":\"" +
                             hostile + ".vbf\",\"size\":10,\"crc32\":\"0000abcd\",\"device_file\":\"" +
                             hostile +
                             "\",\"sensors\":[],\"config\":\"x\",\"servers\":1,\"devices\":2,"
                             "\"time\":\"2026-12-13T05:40:00.000Z\"}\n";
    const QString path = cwd->file(QStringLiteral("hostile.jsonl"));
    // The server name looks like markup and an entity. The first reason ends with the JSON escape
    // of the bell character.
    write_bytes(path, start + device("<b>&amp;:1", 1, "refused", hostile + "\\u0007", "05:40:01.000") +
                          device("127.0.0.1:2", 2, "not-reached", hostile, "05:40:02.000"));
    const QByteArray html = report_html({path});
    QVERIFY(!html.isEmpty());
    verify_self_contained(html);
    // The img tag from the journal may appear only escaped, never as markup.
    QVERIFY(!html.contains("<img"));
    const Page page = parse(html);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QCOMPARE(page.links, QStringList());
    QVERIFY(page.by_id.at(QStringLiteral("file")).contains(hostile_text + QStringLiteral(".vbf")));
    // "&amp;" reads back literally, so the page escaped the journal's ampersand instead of passing
    // it through as an entity.
    QCOMPARE(page.rows.at(QStringLiteral("server"))[0][0], QStringLiteral("127.0.0.1:2"));
    QCOMPARE(page.rows.at(QStringLiteral("server"))[1][0], QStringLiteral("<b>&amp;:1"));
    // The bell is not a character XML allows: shown as a replacement character.
    QCOMPARE(page.rows.at(QStringLiteral("reason"))[0][0], hostile_text + QChar(0xFFFD));
    QCOMPARE(page.rows.at(QStringLiteral("reason"))[1][0], hostile_text);
}

// Russian plural forms: 1 and 21 take "устройство", 2 takes "устройства" and 5 takes "устройств".
// English has one form for one device and one for many.
void Tst_report::languages_and_plural_forms_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("devices");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("heading");
    QTest::newRow("ru 1") << "ru" << 1 << "1 устройство"
                          << "Неудачи по классам и причинам";
    QTest::newRow("ru 2") << "ru" << 2 << "2 устройства"
                          << "Неудачи по классам и причинам";
    QTest::newRow("ru 5") << "ru" << 5 << "5 устройств"
                          << "Неудачи по классам и причинам";
    QTest::newRow("ru 21") << "ru" << 21 << "21 устройство"
                           << "Неудачи по классам и причинам";
    QTest::newRow("en 1") << "en" << 1 << "1 device"
                          << "Failures by class and reason";
    QTest::newRow("en 2") << "en" << 2 << "2 devices"
                          << "Failures by class and reason";
}

void Tst_report::languages_and_plural_forms() {
    QFETCH(QString, lang);
    QFETCH(int, devices);
    QFETCH(QString, total);
    QFETCH(QString, heading);
    // Device 1 is refused and every other device succeeds, so each language shows exactly one
    // refused device.
    QByteArray journal = start_record({}, devices);
    for (int i = 1; i <= devices; ++i)
        journal +=
            device("127.0.0.1:47101", i, i == 1 ? "refused" : "succeeded", i == 1 ? pin : "", "05:40:01.000");
    const QString path = cwd->file(QStringLiteral("j.jsonl"));
    write_bytes(path, journal);
    // Standard output, as "-" gives it.
    const Program_result r =
        report({path, QStringLiteral("--out"), QStringLiteral("-"), QStringLiteral("--lang"), lang});
    QCOMPARE(r.code, 0);
    const Page page = parse(r.out);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QCOMPARE(page.by_id.at(QStringLiteral("total")), total);
    QVERIFY(page.text.contains(heading));
    // The html element carries the chosen language.
    QVERIFY(r.out.contains(QByteArray(QByteArray("<html lang=\"") + lang.toLatin1() + '"')));
    QCOMPARE(page.by_id.at(QStringLiteral("count-refused")), QStringLiteral("1"));
}

void Tst_report::failed_list_capped() {
    QByteArray journal = start_record({}, 30);
    // 30 devices, all not reached. With --failed-limit 12 the list shows 12, and the note counts
    // the other 30 − 12 = 18.
    for (int i = 1; i <= 30; ++i)
        journal += device("127.0.0.1:47101", i, "not-reached", no_link, "05:40:01.000");
    const QString path = cwd->file(QStringLiteral("j.jsonl"));
    write_bytes(path, journal);
    const Page page = parse(report_html({path}, {QStringLiteral("--failed-limit"), QStringLiteral("12")}));
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    const QString list = page.by_id.at(QStringLiteral("failed-devices"));
    QCOMPARE(page.rows.at(QStringLiteral("device")).size(), 12);
    // The first 12 by IMEI are shown: 12 is there, 13 is not.
    QVERIFY(list.contains(QStringLiteral("000000000000012")));
    QVERIFY(!list.contains(QStringLiteral("000000000000013")));
    QCOMPARE(
        page.by_id.at(QStringLiteral("failed-rest")),
        QStringLiteral("И ещё 18 устройств с неудачей не показаны (все они — в журнале и в --results)."));
}

void Tst_report::refusals_data() {
    // Each row runs report with its args and --lang ru over j.jsonl written from journal. It
    // expects the exit code, and the message text somewhere in standard error.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QByteArray good = start_record({}, 1) + device("127.0.0.1:1", 1, "succeeded", "", "05:40:01.000");
    QTest::newRow("no --out") << QStringList{QStringLiteral("j.jsonl")} << good << 2
                              << "Не задан файл отчёта (--out FILE).";
    QTest::newRow("no journal") << QStringList{QStringLiteral("--out"), QStringLiteral("r.html")} << good << 2
                                << "Неправильное количество аргументов.";
    QTest::newRow("damaged line")
        << QStringList{QStringLiteral("j.jsonl"), QStringLiteral("--out"), QStringLiteral("r.html")}
        << QByteArray(good + "{\"record\":\"device\",\n" + good.mid(good.indexOf('\n') + 1)) << 2
        << "Журнал «j.jsonl» повреждён: строка 3 не читается. Продолжение по нему невозможно.";
    QTest::newRow("not a journal")
        << QStringList{QStringLiteral("j.jsonl"), QStringLiteral("--out"), QStringLiteral("r.html")}
        << QByteArray("hello\n") << 2
        << "Файл «j.jsonl» не является журналом: его первая строка не запись о начале работы.";
    // Only the start of the message is fixed; whatever follows the file name is not compared.
    QTest::newRow("missing") << QStringList{QStringLiteral("none.jsonl"), QStringLiteral("--out"),
                                            QStringLiteral("r.html")}
                             << good << 2 << "Не удалось прочитать журнал «none.jsonl»";
    // Writing the report over its own journal is refused; the message only has to name the file.
    QTest::newRow("out is the journal")
        << QStringList{QStringLiteral("j.jsonl"), QStringLiteral("--out"), QStringLiteral("j.jsonl")} << good
        << 2 << "j.jsonl";
}

void Tst_report::refusals() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, journal);
    QFETCH(int, code);
    QFETCH(QString, message);
    write_bytes(cwd->file(QStringLiteral("j.jsonl")), journal);
    const Program_result r = report(args + QStringList{QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, code);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    // No refusal leaves a report file behind, and the journal stays byte for byte as written,
    // which matters most where --out names it.
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("r.html"))));
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("j.jsonl"))), journal);
}

// Two gates, each a skip rather than a failure: the environment variable first, then the browser
// on the PATH.
void Tst_report::browser_renders_the_report() {
    // One build flavour of CI runs it (tests/CMakeLists.txt); a developer's build without
    // the browser skips it.
    if (qgetenv("ZELVO_REPORT_BROWSER") != "1")
        QSKIP("the browser check runs in the Qt 5 build without sanitizers");
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/setup installs it)");
    const QByteArray html = report_html({write_known_journal()});
    QVERIFY(!html.isEmpty());
    const QString page = cwd->file(QStringLiteral("report.html"));
    // Runs headless, without sandbox or GPU, with a profile directory inside the temporary
    // directory, so no existing profile is read or changed.
    const QStringList common{
        QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
        QStringLiteral("--user-data-dir=") + cwd->file(QStringLiteral("chromium-profile"))};
    // --dump-dom prints the document after parsing, so the checks see the page as the browser
    // built it.
    const Program_result dom =
        run_program(chromium, common + QStringList{QStringLiteral("--dump-dom"), page}, *cwd);
    QCOMPARE(dom.code, 0);
    // The page's text as the browser built it.
    const QString text = QString::fromUtf8(dom.out);
    // Each snippet ties a number to its element: the id's closing quote, then the element's text
    // between > and <.
    for (const char* id : {"count-succeeded\">3<", "count-refused\">1<", "count-not-reached\">1<",
                           "count-cancelled\">1<", "count-unrecorded\">2<", "id=\"failed\">3<"})
        QVERIFY2(text.contains(QLatin1String(id)), id);
    QVERIFY(text.contains(QStringLiteral("8 устройств")));
    QVERIFY(text.contains(QString::fromUtf8(pin)));
    // Both charts survive the browser's parsing as svg elements.
    QCOMPARE(text.count(QStringLiteral("<svg")), 2);

    const QString pdf = cwd->file(QStringLiteral("report.pdf"));
    const Program_result printed =
        run_program(chromium,
                    common + QStringList{QStringLiteral("--print-to-pdf=") + pdf,
                                         QStringLiteral("--no-pdf-header-footer"), page},
                    *cwd);
    QCOMPARE(printed.code, 0);
    // The printed file must begin with the PDF header "%PDF-".
    QVERIFY(read_bytes(pdf).startsWith("%PDF-"));
}

QTEST_GUILESS_MAIN(Tst_report)
#include "tst_report.moc"
