// The window's fleet view over a record of 999 999 devices under 999 servers, each with a
// reading and two outcomes (a collection, then a restart that failed for one in ten). Times
// opening the view (the record read, the first paint), sorting by IMEI and by the time last
// seen, and filtering on every field, each up to the end of the repaint that follows; and
// the peak memory. Run with QT_QPA_PLATFORM=offscreen; an argument sets the number of
// devices.

#include "bench/bench_util.h"
#include "config/config.h"
#include "operations/fleet_query.h"
#include "operations/fleet_record.h"
#include "ui/fleetdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

qint64 timed(const char* what, const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    QApplication::processEvents();
    QApplication::processEvents();
    const qint64 ms = t.elapsed();
    std::printf("%-50s %6lld ms\n", what, static_cast<long long>(ms));
    std::fflush(stdout);
    return ms;
}

void exec(Fleet_db& db, const QString& sql) {
    QSqlQuery q(db.db());
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        std::exit(2);
    }
}

void make_record(const QString& path, int devices) {
    Fleet_db db(path, true);
    const QString n = QString::number(devices);
    exec(db, QStringLiteral("BEGIN"));
    exec(db, QStringLiteral(
                 "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 999) "
                 "INSERT INTO servers SELECT i, 'relay-' || i || '.example.net', 20000 + i % 7 FROM k"));
    exec(db, QStringLiteral("INSERT INTO runs(id, journal_key, operation, devices, started, ended, state, "
                            "succeeded, refused, not_reached, not_started) VALUES "
                            "(1, 'a', 'collect', %1, 1796119200000, 1796119800000, 'finished', %1, 0, 0, 0), "
                            "(2, 'b', 'restart', %1, 1796205600000, 1796206200000, 'finished', 0, 0, 0, 0)")
                 .arg(n));
    const QString series =
        QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < %1 - 1) ")
            .arg(n);
    exec(db, series + QStringLiteral(
                          "INSERT INTO readings(run_id, server_id, imei, time, model, version, "
                          "modem_version, gnss_version) SELECT 1, 1 + i % 999, 352000000000000 + i * 7, "
                          "1796119200000 + i, 3 + i % 4, CASE WHEN i % 3 = 0 THEN '2.0.9' ELSE '2.1.0' "
                          "END, 'M95-R2', '3.1.0' FROM k"));
    exec(db,
         series + QStringLiteral("INSERT INTO outcomes(run_id, server_id, imei, class, text, time) SELECT 1, "
                                 "1 + i % 999, 352000000000000 + i * 7, 'succeeded', NULL, 1796119200000 + i "
                                 "FROM k"));
    exec(db,
         series + QStringLiteral("INSERT INTO outcomes(run_id, server_id, imei, class, text, time) SELECT 2, "
                                 "1 + i % 999, 352000000000000 + i * 7, CASE WHEN i % 10 = 0 THEN "
                                 "'not-reached' ELSE 'succeeded' END, CASE WHEN i % 10 = 0 THEN 'Нет связи "
                                 "между устройством и сервером.' END, 1796205600000 + i FROM k"));
    exec(db, QStringLiteral("COMMIT"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : max_devices;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fleet.sqlite"));
    QElapsedTimer t;
    t.start();
    make_record(path, devices);
    std::printf("record of %d devices made in %lld ms\n", devices, static_cast<long long>(t.elapsed()));
    {
        // The devices' rows are brought up to date by their first reader: not the view's cost.
        Fleet_db db(path, false);
        timed("devices' rows brought up to date (once)", [&] { fleet_refresh(db); });
    }
    Config config;
    std::unique_ptr<FleetDialog> view;
    timed("open the view", [&] {
        view = std::make_unique<FleetDialog>(config, path);
        view->show();
    });
    auto* table = view->findChild<QTableView*>(QStringLiteral("devicesTable"));
    timed("sort by IMEI, descending",
          [&] { table->sortByColumn(FleetDevicesModel::imei_column, Qt::DescendingOrder); });
    timed("sort by last seen",
          [&] { table->sortByColumn(FleetDevicesModel::last_seen_column, Qt::AscendingOrder); });
    auto* filter = view->findChild<QLineEdit*>(QStringLiteral("filterEdit"));
    timed("filter \"2.0.9\" on every field", [&] { filter->setText(QStringLiteral("2.0.9")); });
    timed("filter cleared", [&] { filter->clear(); });
    std::printf("rows shown: %d; peak memory %lld MiB\n", table->model()->rowCount(),
                static_cast<long long>(status_kib("VmHWM:") / 1024));
    return 0;
}
