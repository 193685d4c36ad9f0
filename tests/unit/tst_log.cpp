/*
 * Tests the log module: each entry's timestamped form, the hex and quoted UTF-8 dumps, how
 * exceptions and unexpected-error codes are written, and the log's behaviour when the file is
 * unwritable, when threads race, when it passes its rotate size and when it is moved. Most tests
 * open a Temp_cwd so the log file (zelvo_tq_upload.log) lands in a fresh directory and is read
 * back with read_log. Tests that change global log settings (rotate size, file path) put them back
 * before their checks, so a failure does not spill over into later tests.
 */
#include "app/err.h"
#include "app/log.h"
#include "tests/support/test_util.h"

#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

class Tst_log : public QObject {
    Q_OBJECT
private slots:
    void entry_format();
    void data_dump_data();
    void data_dump();
    void utf8_dump_data();
    void utf8_dump();
    void absent_prefix();
    void err_logged_once();
    void foreign_exceptions();
    void unexpected_code_text();
    void unwritable_log();
    void two_threads_do_not_interleave();
    void rotated_at_its_size();
    void file_elsewhere_in_a_new_folder();
};

// Matches the leading "[d.m.yyyy h:mm:ss.mmm] " stamp; day, month and hour may have one or two
// digits.
static const QRegularExpression
    stamp(QStringLiteral(R"(^\[\d{1,2}\.\d{1,2}\.\d{4} \d{1,2}:\d{2}:\d{2}\.\d{3}\] )"));

void Tst_log::entry_format() {
    Temp_cwd cwd;
    QVERIFY(log_msg(QStringLiteral("первая запись")));
    QVERIFY(log_msg("second"));
    const QStringList entries = QString::fromUtf8(cwd.read_log()).split(QStringLiteral("\n\n"));
    // Every entry ends with an empty line, so splitting on "\n\n" gives the two entries plus an
    // empty remainder.
    QCOMPARE(entries.size(), 3); // two entries, each followed by an empty line
    QVERIFY(entries[2].isEmpty());
    QVERIFY2(stamp.match(entries[0]).hasMatch(), qPrintable(entries[0]));
    QCOMPARE(entries[0].mid(stamp.match(entries[0]).capturedLength()), QStringLiteral("первая запись"));
    QCOMPARE(entries[1].mid(stamp.match(entries[1]).capturedLength()), QStringLiteral("second"));
}

void Tst_log::data_dump_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << QByteArray() << QByteArray("{}") << QByteArray("{}") << 2;
    QTest::newRow("three bytes") << QByteArray("\x01\xAB\xFF") << QByteArray("0x{01 AB FF}")
                                 << QByteArray("0x{01 AB FF}") << 12;
    // 100 000 bytes are shown whole: "0x{" + 100000*3-1 + "}"
    QTest::newRow("100000") << QByteArray(100000, '\x5A') << QByteArray("0x{5A 5A") << QByteArray("5A 5A}")
                            << 3 + 299999 + 1;
    // one more byte: 99 999 shown, then "...}"
    QTest::newRow("100001") << QByteArray(100001, '\x5A') << QByteArray("0x{5A 5A") << QByteArray("5A 5A...}")
                            << 3 + 99999 * 3 - 1 + 4;
}

void Tst_log::data_dump() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    QFETCH(int, length);
    const QByteArray out = format_data_dump(data.constData(), data.size());
    QCOMPARE(out.size(), length);
    QVERIFY(out.startsWith(head));
    QVERIFY(out.endsWith(tail));

    Temp_cwd cwd;
    QVERIFY(log_data("#7 send: ", data.constData(), data.size()));
    const QByteArray log = cwd.read_log();
    // log_data writes the prefix and then exactly format_data_dump's output as one entry.
    QVERIFY(log.endsWith(QByteArray("#7 send: " + out + "\n\n")));
    QCOMPARE(format_data_dump(nullptr, 5), QByteArray("NULL"));
}

void Tst_log::utf8_dump_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("«abc»");
    QTest::newRow("empty") << QByteArray() << QByteArray("«»");
    QTest::newRow("cyrillic") << QByteArray("Привет") << QByteArray("«Привет»");
    QTest::newRow("no-break space") << QByteArray("a\xC2\xA0z") << QByteArray("«a\xC2\xA0z»");
    QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << QByteArray("«\xF0\x9F\x98\x80»");
    // The guillemets are the quote marks themselves, so text holding either of them falls back to
    // hex to keep the quoting unambiguous.
    QTest::newRow("guillemet") << QByteArray("«") << QByteArray("0x{C2 AB}");
    QTest::newRow("closing guillemet") << QByteArray("»") << QByteArray("0x{C2 BB}");
    // Control bytes, line breaks and DEL cannot be shown inside the quotes, so the whole text goes
    // to hex.
    QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("0x{61 09 62}");
    QTest::newRow("CR LF") << QByteArray("a\r\n") << QByteArray("0x{61 0D 0A}");
    QTest::newRow("DEL") << QByteArray("\x7F") << QByteArray("0x{7F}");
    QTest::newRow("C1 control") << QByteArray("\xC2\x85") << QByteArray("0x{C2 85}");
    // Bytes that are not well-formed UTF-8 (overlong, cut or over F7) also give hex, as do the C1
    // controls, the two separators and the byte order mark.
    QTest::newRow("overlong lead") << QByteArray("\xC1\x81") << QByteArray("0x{C1 81}");
    QTest::newRow("line separator") << QByteArray("\xE2\x80\xA8") << QByteArray("0x{E2 80 A8}");
    QTest::newRow("paragraph separator") << QByteArray("\xE2\x80\xA9") << QByteArray("0x{E2 80 A9}");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") << QByteArray("0x{EF BB BF}");
    QTest::newRow("cut sequence") << QByteArray("\xD0") << QByteArray("0x{D0}");
    QTest::newRow("lead above F7") << QByteArray("\xF8\x80\x80\x80") << QByteArray("0x{F8 80 80 80}");
    // 300000 bytes is the largest text still shown quoted.
    QTest::newRow("300000 printable") << QByteArray(300000, 'x') << ("«" + QByteArray(300000, 'x') + "»");
}

void Tst_log::utf8_dump() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QCOMPARE(format_utf8_dump(data.constData(), data.size()), expected);
    // one byte beyond the limit: the hex form
    if (data.size() == 300000) {
        const QByteArray more(300001, 'x');
        QVERIFY(format_utf8_dump(more.constData(), more.size()).startsWith("0x{78 78"));
    }
}

void Tst_log::absent_prefix() {
    Temp_cwd cwd;
    log_data(nullptr, "x", 1);
    log_utf8(nullptr, "x", 1);
    const QByteArray log = cwd.read_log();
    // A null prefix is reported with its own unexpected-error code: 0.1 for log_data and 0.3 for
    // log_utf8.
    QVERIFY(log.contains("Неожиданная ошибка №0.1.\n\n"));
    QVERIFY(log.contains("Неожиданная ошибка №0.3.\n\n"));
}

void Tst_log::err_logged_once() {
    Temp_cwd cwd;
    try {
        throw Err(QStringLiteral("сообщение для пользователя"));
    } catch (const std::exception& e) {
        QVERIFY(is_err(e));
        // what() returns a fixed English text, not the user message. The message reaches the log
        // only through log_exception, and only once.
        QCOMPARE(QByteArray(e.what()), QByteArray("Error (class Err)."));
        log_exception(e);
    }
    QCOMPARE(cwd.read_log().count("сообщение для пользователя"), 1);
    try {
        // The code 0x1A02 is shown as its high and low byte in decimal, here 26.2.
        throw Debug(0x1A02);
    } catch (const std::exception& e) {
        QVERIFY(is_err(e));
        log_exception(e, "on_button");
    }
    const QByteArray log = cwd.read_log();
    QCOMPARE(log.count("Неожиданная ошибка №26.2."), 1);
    // The context name is written after the stamp in the last entry.
    QVERIFY(log.endsWith("] on_button\n\n"));
}

void Tst_log::foreign_exceptions() {
    Temp_cwd cwd;
    const std::runtime_error e("disk on fire");
    log_exception(e);
    log_exception(e, "handler_x");
    // With no context, a null one is named in the entry, while an empty context is simply left
    // out.
    log_exception(e, nullptr);
    const QByteArray log = cwd.read_log();
    QVERIFY(log.contains("] Ошибка (std::exception): «disk on fire».\n\n"));
    QVERIFY(log.contains("] handler_x Ошибка (std::exception): «disk on fire».\n\n"));
    QVERIFY(log.contains("] Exception handler (NULL). Ошибка (std::exception): «disk on fire».\n\n"));
}

void Tst_log::unexpected_code_text() {
    // The high byte and the low byte are each printed in decimal: 0x1A02 → 26.2, 0xFFFF → 255.255.
    QCOMPARE(unexpected_error_text(0x1A02), QStringLiteral("Неожиданная ошибка №26.2."));
    QCOMPARE(unexpected_error_text(0x0005), QStringLiteral("Неожиданная ошибка №0.5."));
    QCOMPARE(unexpected_error_text(0xFFFF), QStringLiteral("Неожиданная ошибка №255.255."));
    QCOMPARE(Debug(0x0B07).message(), QStringLiteral("Неожиданная ошибка №11.7."));
}

namespace {
// Sends a standard stream of this process into a file for as long as it lives.
class Captured_stream {
public:
    Captured_stream(FILE* stream, const QString& file)
        : stream(stream)
        , fd(fileno(stream)) {
        // Output buffered before the redirect is flushed first, so it goes to the original target
        // and not into the file.
        std::fflush(stream);
        // A duplicate of the original descriptor is kept, so the destructor can put the stream
        // back.
        saved = dup(fd);
        const int to = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The file's descriptor replaces the stream's own descriptor, so both stdio and raw writes
        // to it go to the file.
        dup2(to, fd);
        ::close(to);
    }
    ~Captured_stream() {
        // Flushing before the restore keeps output buffered during the capture inside the file.
        std::fflush(stream);
        dup2(saved, fd);
        ::close(saved);
    }

private:
    FILE* stream;
    int fd;
    int saved = -1;
};
} // namespace

void Tst_log::unwritable_log() {
    Temp_cwd cwd;
    // A folder in place of the log file: the entry cannot be written.
    QVERIFY(QDir(cwd.path()).mkdir(QStringLiteral("zelvo_tq_upload.log")));
    const QString out = cwd.file(QStringLiteral("stdout")), err = cwd.file(QStringLiteral("stderr"));
    {
        Captured_stream o(stdout, out), e(stderr, err);
        // Each log call returns false when its entry could not be written.
        QVERIFY(!log_msg("lost"));
        QVERIFY(!log_data("p", "x", 1));
        QVERIFY(!log_utf8("p", "x", 1));
    }
    // Standard output may be the command-line tool's data: the failure is said on
    // standard error, once rather than once per entry.
    QCOMPARE(read_bytes(out), QByteArray());
    QCOMPARE(read_bytes(err), QByteArray("Error in logging.\n"));
}

void Tst_log::two_threads_do_not_interleave() {
    Temp_cwd cwd;
    const int per_thread = 300;
    // The entries are 5000 bytes each, large enough that unsynchronised writes could cut or mix
    // them.
    const QByteArray a(5000, 'A'), b(5000, 'B');
    auto writer = [&](const QByteArray& text) {
        for (int i = 0; i < per_thread; ++i)
            log_msg(text.constData());
    };
    QThread* t = QThread::create([&] { writer(a); });
    t->start();
    writer(b);
    t->wait();
    delete t;
    const QList<QByteArray> entries = cwd.read_log().split('\n');
    int na = 0, nb = 0;
    for (const QByteArray& line : entries) {
        if (line.isEmpty())
            continue;
        // The stamp ends at the first "] ", and the body after it must be one thread's whole text.
        const QByteArray body = line.mid(line.indexOf("] ") + 2);
        if (body == a)
            ++na;
        else if (body == b)
            ++nb;
        else
            QFAIL("an entry was cut or mixed with another");
    }
    QCOMPARE(na, per_thread);
    QCOMPARE(nb, per_thread);
}

// Past the size the file becomes ".1", the next entries start a new file, and a second
// rotation replaces the first ".1": at most one previous file is kept.
void Tst_log::rotated_at_its_size() {
    Temp_cwd cwd;
    // The rotate size is global, so it is set back to 0 before the checks below can fail.
    set_log_rotate_size(300);
    const QByteArray a(100, 'a'), b(100, 'b'), c(100, 'c');
    for (const QByteArray* text : {&a, &a, &b, &b, &c})
        QVERIFY(log_msg(text->constData()));
    set_log_rotate_size(0);
    const QString previous = cwd.file(QStringLiteral("zelvo_tq_upload.log.1"));
    // An entry is some 127 bytes: two fit in 300; the third starts a new file (a, a in ".1"),
    // the fifth another (b, b in ".1", the a's gone).
    const QByteArray log = cwd.read_log();
    QVERIFY2(log.size() < 300 && log.contains(c) && !log.contains(b), log.constData());
    QVERIFY(read_bytes(previous).contains(b));
    QVERIFY(!read_bytes(previous).contains(a));
    QVERIFY(!QFile::exists(cwd.file(QStringLiteral("zelvo_tq_upload.log.2"))));
    // Only the current log and one ".1" file exist.
    QCOMPARE(QDir(cwd.path()).entryList(QDir::Files).size(), 2);
}

void Tst_log::file_elsewhere_in_a_new_folder() {
    Temp_cwd cwd;
    const QString file = cwd.file(QStringLiteral("state/zelvo_tq_upload/my.log"));
    // The true argument lets set_log_file write into folders that do not exist yet, as
    // "state/zelvo_tq_upload" does not here.
    set_log_file(file, true);
    const bool written = log_msg("elsewhere");
    // The default path is restored before the checks, so a failing check cannot leave the log
    // redirected for later tests.
    set_log_file(QStringLiteral("zelvo_tq_upload.log"));
    QVERIFY(written);
    QVERIFY(read_bytes(file).endsWith("elsewhere\n\n"));
    // After the move, no entry went to the default file.
    QVERIFY(!QFile::exists(cwd.file(QStringLiteral("zelvo_tq_upload.log"))));
}

QTEST_GUILESS_MAIN(Tst_log)
#include "tst_log.moc"
