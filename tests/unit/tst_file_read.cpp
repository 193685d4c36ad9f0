/*
 * Tests the file-reading helpers. read_file and read_text_file return false for a missing file,
 * while the required variants throw Err with a message that names the path. Each test works in a
 * Temp_cwd and makes its inputs there with write_bytes, QFile::resize or mkfifo. The data-driven
 * errors test gives, per row, a file name, its content, a size to grow the file to, the text flag
 * and the expected message with %1 for the path. That same message must also appear in the log
 * read back from the working directory.
 */
#include "app/err.h"
#include "app/file_read.h"
#include "tests/support/test_util.h"

#include <QtTest>

#include <sys/stat.h>

class Tst_file_read : public QObject {
    Q_OBJECT
private slots:
    void empty_and_missing();
    void errors_data();
    void errors();
    void whole_file();
};

void Tst_file_read::empty_and_missing() {
    Temp_cwd cwd;
    write_bytes(cwd.file(QStringLiteral("empty")), {});
    // out starts non-empty, so the check below shows that reading an empty file clears out instead
    // of keeping the old bytes.
    QByteArray out("junk");
    QVERIFY(read_file(cwd.file(QStringLiteral("empty")), out));
    QVERIFY(out.isEmpty());
    // An empty file holds no zero byte, so it also passes as text.
    QVERIFY(read_text_file(cwd.file(QStringLiteral("empty")), out));
    // A missing file gives false here instead of throwing.
    QVERIFY(!read_file(cwd.file(QStringLiteral("missing")), out));
    QVERIFY(!read_text_file(cwd.file(QStringLiteral("missing")), out));
}

void Tst_file_read::errors_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("sparse_size");
    QTest::addColumn<bool>("text");
    QTest::addColumn<QString>("message");
    // An empty content with sparse_size -1 means the file is never created.
    QTest::newRow("missing, required") << "nope.vbf" << QByteArray() << -1 << false << "Не найден файл «%1».";
    QTest::newRow("missing, required text")
        << "nope.txt" << QByteArray() << -1 << true << "Не найден файл «%1».";
    // 67108865 is one byte over the 64 MiB limit of 67108864 that the message quotes.
    QTest::newRow("one byte over 64 MiB")
        << "big.vbf" << QByteArray() << 67108865 << false
        << "Файл «%1» слишком большой (должен быть не длиннее 67108864 байтов).";
    // The zero byte is placed last here and first in the next row, so neither end of the content
    // can be skipped.
    QTest::newRow("zero byte last") << "z.txt" << QByteArray("server\0", 7) << -1 << true
                                    << "Файл «%1» не может быть текстовым: он содержит нулевые байты.";
    QTest::newRow("zero byte first") << "z0.txt" << QByteArray("\0abc", 4) << -1 << true
                                     << "Файл «%1» не может быть текстовым: он содержит нулевые байты.";
}

void Tst_file_read::errors() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, sparse_size);
    QFETCH(bool, text);
    QFETCH(QString, message);
    Temp_cwd cwd;
    const QString path = cwd.file(name);
    // Empty content writes nothing, which is how the missing-file rows leave no file.
    if (!content.isEmpty())
        write_bytes(path, content);
    // resize grows the file to sparse_size bytes, so the size limit is reached without building 64
    // MiB in memory.
    if (sparse_size >= 0) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(sparse_size));
    }
    QByteArray out;
    try {
        if (text)
            read_required_text_file(path, out);
        else
            read_required_file(path, out);
        QFAIL("no error");
    } catch (const Err& e) {
        QCOMPARE(e.message(), message.arg(path));
        // A failed read must leave out empty, not partly filled.
        QVERIFY(out.isEmpty());
    }
    QVERIFY(cwd.read_log().contains(message.arg(path).toUtf8()));
}

void Tst_file_read::whole_file() {
    Temp_cwd cwd;
    // One MiB of bytes i*7 cut to char, for example byte 37 is 259, so 3. A dropped, repeated or
    // shifted block then fails the comparison.
    QByteArray big(1 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    write_bytes(cwd.file(QStringLiteral("fw.vbf")), big);
    QByteArray out;
    read_required_file(cwd.file(QStringLiteral("fw.vbf")), out);
    QCOMPARE(out, big);

    // A folder exists but cannot be read as a file.
    QDir(cwd.path()).mkdir(QStringLiteral("folder"));
    try {
        read_file(cwd.file(QStringLiteral("folder")), out);
        QFAIL("no error");
    } catch (const Err& e) {
        // Only the start is compared; whatever follows error= is not checked.
        QVERIFY(e.message().startsWith(QStringLiteral("Ошибка при попытке открыть файл «%1»: error=")
                                           .arg(cwd.file(QStringLiteral("folder")))));
    }
    // A character device and a FIFO (whose open would wait for a writer) are not
    // random-access files.
    const QString fifo = cwd.file(QStringLiteral("fifo"));
    // mkfifo returns 0 on success; 0600 gives the owner read and write.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& name : {QStringLiteral("/dev/zero"), fifo}) {
        try {
            read_file(name, out);
            QFAIL("no error");
        } catch (const Err& e) {
            QCOMPARE(e.message(), QStringLiteral("Файл «%1» не является обычным (random-access) файлом - не "
                                                 "умею работать с такими файлами.")
                                      .arg(name));
        }
    }
}

QTEST_GUILESS_MAIN(Tst_file_read)
#include "tst_file_read.moc"
