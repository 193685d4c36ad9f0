// A campaign started from the window: the configuration file given (a plain text
// configuration, e.g. one relay and 100 000 devices), the actions page's restart button
// clicked, every question answered "yes", and the time from the click to the result
// dialog. The progress dialog runs as it does for a user (its counters, its bar, its
// clock). Prints devices per second and the process's CPU time, to set beside
// `zelvo_tq_cli run restart` over the same file and relay (bench/ui_run_bench.sh).
//
//     QT_QPA_PLATFORM=offscreen build-rel/bench/bench_ui_run CONFIG

#include "bench/bench_util.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "ui/mainwindow.h"
#include "ui/message_boxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double process_cpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // Settings, the log and the journal folder go to a directory of this run.
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toLocal8Bit());
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ui_run CONFIG\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    QDir::setCurrent(dir.path());
    Config config;
    read_config_text(file.readAll(), config);
    const size_t devices = config.devices().size();

    MainWindow window(config);
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    auto* restart = window.findChild<QPushButton*>(QStringLiteral("rebootButton"));
    if (!restart) {
        std::fprintf(stderr, "no restart button\n");
        return 2;
    }

    // The count question and any other: yes.
    Message_box_seam::start_recording();
    for (int i = 0; i < 8; ++i)
        Message_box_seam::push_yes(true);

    QElapsedTimer clock;
    qint64 ms = -1;
    double cpu_at_end = 0;
    QString about;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || qstrcmp(modal->metaObject()->className(), "ActionCompleteDialog") != 0 || ms >= 0)
            return;
        ms = clock.elapsed();
        cpu_at_end = process_cpu_s();
        if (auto* label = modal->findChild<QLabel*>(QStringLiteral("aboutLabel")))
            about = label->text();
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    });
    watch.start();
    const double cpu_at_start = process_cpu_s();
    clock.start();
    restart->click(); // returns once the result dialog is closed
    watch.stop();

    if (ms <= 0) {
        std::fprintf(stderr, "no result dialog\n");
        return 1;
    }
    std::printf("window: %zu devices in %.2f s: %.0f devices/s, CPU %.2f s (%.1f us per device)\n", devices,
                double(ms) / 1000.0, double(devices) * 1000.0 / double(ms), cpu_at_end - cpu_at_start,
                (cpu_at_end - cpu_at_start) * 1e6 / double(devices));
    std::printf("result: %s\n", qPrintable(about));
    std::printf("peak resident (VmHWM): %.1f MiB\n", status_kib("VmHWM:") / 1024.0);
    return 0;
}
