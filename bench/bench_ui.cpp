// The main window with the largest configuration: 999 999 devices under 999 servers,
// every device with notes. Times filling the editor, filtering and sorting the device
// table, and the trip to the text view and back, each up to the end of the repaint
// that follows. Run with QT_QPA_PLATFORM=offscreen.

#include "bench/bench_util.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "ui/configtextform.h"
#include "ui/editconfigform.h"
#include "ui/mainwindow.h"
#include "ui/table_devices.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

// CPU time of the calling thread, in milliseconds.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Runs the step and the events it posted (layout, repaint); prints and returns the time.
// The window's CPU time is printed too: on a machine shared with other work the wall
// time says as much about the load as about the step.
qint64 timed(const char* what, const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    const double cpu = thread_cpu_ms();
    step();
    QApplication::processEvents();
    QApplication::processEvents();
    const qint64 ms = t.elapsed();
    std::printf("%-58s %6lld ms (CPU %6.0f ms)\n", what, static_cast<long long>(ms), thread_cpu_ms() - cpu);
    std::fflush(stdout);
    return ms;
}

template <typename T>
T* child(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(QLatin1String(name));
    if (!found) {
        std::fprintf(stderr, "no widget %s\n", name);
        std::exit(2);
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    // Settings and the log go to a directory of this run.
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    QApplication app(argc, argv);
    QDir::setCurrent(dir.path());

    Config config;
    generate_largest_config(config);
    std::printf("devices: %zu, servers: %zu\n", config.devices().size(), config.servers().size());

    MainWindow* window = nullptr;
    timed("window with the editor filled (construct + show)", [&] {
        window = new MainWindow(config);
        window->resize(1280, 800);
        window->show();
    });
    EditConfigForm* editor = window->editorPage();
    Table_devices* table = editor->table();
    auto* filter = child<QLineEdit>(editor, "deviceFilterEdit");
    auto* column = child<QComboBox>(editor, "deviceFilterCombo");
    bool ok = table->proxy()->rowCount() == max_devices;

    // A fragment of IMEIs: 352000003500000 (device 500 000) and a few more hold it.
    const QString fragment = QStringLiteral("3500000");
    timed("filter on all fields by an IMEI fragment", [&] { filter->setText(fragment); });
    const int all_fields = table->proxy()->rowCount();
    timed("filter: the same on the IMEI column only", [&] { column->setCurrentIndex(Devices::imei_column); });
    const int imei_only = table->proxy()->rowCount();
    std::printf("  rows shown: %d (all fields), %d (IMEI)\n", all_fields, imei_only);
    timed("filter cleared (every row again)", [&] { filter->clear(); });
    column->setCurrentIndex(3); // "все поля"
    ok = ok && imei_only > 0 && table->proxy()->rowCount() == max_devices;

    timed("sort by IMEI, descending",
          [&] { table->sortByColumn(Devices::imei_column, Qt::DescendingOrder); });
    ok = ok && table->visible_rows().front() == max_devices - 1;
    timed("sort by IMEI, ascending", [&] { table->sortByColumn(Devices::imei_column, Qt::AscendingOrder); });
    ok = ok && table->visible_rows().front() == 0;
    timed("sort by comment, ascending", [&] { table->sortByColumn(2, Qt::AscendingOrder); });
    timed("sort by server, descending",
          [&] { table->sortByColumn(Devices::server_column, Qt::DescendingOrder); });
    table->sortByColumn(Devices::imei_column, Qt::AscendingOrder);

    auto* text_button = child<QPushButton>(window, "configTextButton");
    auto* editor_button = child<QPushButton>(window, "configUiButton");
    timed("to the text view (write, setPlainText, repaint)", [&] { text_button->click(); });
    const QString shown = window->textForm()->text();
    std::printf("  text: %.1f MiB as UTF-8, %d lines\n", shown.toUtf8().size() / 1048576.0,
                int(shown.count(QLatin1Char('\n'))));
    ok = ok && window->currentPage() == MainWindow::text_page;
    timed("back to the editor (toPlainText, read, reload, repaint)", [&] { editor_button->click(); });
    ok =
        ok && window->currentPage() == MainWindow::editor_page && int(config.devices().size()) == max_devices;

    std::printf("peak resident (VmHWM): %.1f MiB\n", status_kib("VmHWM:") / 1024.0);
    if (!ok)
        std::printf("UNEXPECTED STATE\n");
    delete window;
    return ok ? 0 : 1;
}
