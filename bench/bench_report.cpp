// The report of the largest campaign: a synthetic journal of 999 999 devices under 999
// servers (90 % succeeded, the rest refused or not reached for one of three reasons, over an
// hour), read and written as the HTML report. Prints the journal's size, the time to read it,
// the time to make and write the page, and the page's size.

#include "bench/bench_util.h"
#include "operations/report.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("largest.jsonl"));
    const QString out = dir.filePath(QStringLiteral("largest.html"));
    {
        QFile f(journal);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // This fixed start matches the start record's time field. Each device's time is this value
        // plus 3600 ms per device index.
        const qint64 start = QDateTime(QDate(2026, 12, 13), QTime(5, 40), Qt::UTC).toMSecsSinceEpoch();
        f.write(QByteArrayLiteral(
            "{\"record\":\"start\",\"version\":1,\"operation\":\"upload-firmware\",\"file\":"
            "\"fw.vbf\",\"size\":1024,\"crc32\":\"1a2b3c4d\",\"device_file\":\"FIRMWARE\","
            "\"sensors\":[],\"config\":\"ab\",\"servers\":999,\"devices\":999999,"
            "\"time\":\"2026-12-13T05:40:00.000Z\"}\n"));
        // Failure kinds rotate every ten devices. Device 0 takes the first, 10 the second, 20 the
        // third and 30 the first again.
        static const char* const failures[][2] = {
            {"refused", "Устройство отвергло указанный PIN-код."},
            {"not-reached", "Нет связи между устройством и сервером."},
            {"not-reached", "Устройство занято соединением с другим клиентом."}};
        QByteArray chunk;
        for (int i = 0; i < max_devices; ++i) {
            // With ok false when the index is a multiple of ten, one device in ten fails. The
            // server index s sets both the name and the port, for example s = 12 gives
            // "relay-012.example.net:20005".
            const int s = i % max_servers;
            const bool ok = i % 10 != 0;
            const char* const* fail = failures[(i / 10) % 3];
            const QString time =
                QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 3600, Qt::UTC).toString(Qt::ISODateWithMs);
            // IMEIs step by 7 from 352000000000000, so device 3 gets 352000000000021. A succeeded
            // device is written with an empty text.
            chunk += "{\"record\":\"device\",\"server\":\"relay-" +
                     QByteArray::number(s).rightJustified(3, '0') +
                     ".example.net:" + QByteArray::number(20000 + s % 7) + "\",\"imei\":\"" +
                     QByteArray::number(352000000000000ll + qint64(i) * 7) + "\",\"class\":\"" +
                     (ok ? "succeeded" : fail[0]) + "\",\"text\":\"" + (ok ? "" : fail[1]) +
                     "\",\"time\":\"" + time.toLatin1() + "\"}\n";
            // Lines are written out each time the buffer passes 1 MiB, so the whole journal is
            // never held in memory.
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
        f.write(QByteArrayLiteral(
            "{\"record\":\"end\",\"state\":\"finished\",\"time\":\"2026-12-13T06:41:00.000Z\"}\n"));
    }
    QElapsedTimer t;
    t.start();
    // read_ms covers only building the report from the journal's path, so the reading is measured
    // apart from the page.
    Campaign_report report({journal});
    const qint64 read_ms = t.elapsed();
    const QByteArray page = report.html();
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly) || f.write(page) != page.size())
        return 1;
    f.close();
    const qint64 total_ms = t.elapsed();
    std::printf("journal: %.1f MiB, %d devices\n", double(QFileInfo(journal).size()) / 1048576.0,
                max_devices);
    std::printf("read the journal: %lld ms\n", static_cast<long long>(read_ms));
    // This is the time for html() and the file write, taken as the whole minus the read.
    std::printf("make and write the page: %lld ms\n", static_cast<long long>(total_ms - read_ms));
    std::printf("whole report: %lld ms\n", static_cast<long long>(total_ms));
    std::printf("page: %.2f MiB\n", double(page.size()) / 1048576.0);
    // VmHWM is the process's peak resident size. It also covers writing the journal, not only the
    // report.
    std::printf("peak resident memory: %ld MiB\n", status_kib("VmHWM:") / 1024);
    return 0;
}
