// Reading and writing the largest configuration: 999 999 devices under 999 servers,
// every device with notes. Prints the times, the text size, the model's memory per
// device and the peak resident memory of the process.

#include "app/prompts.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "config/config_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>

namespace {

struct No_questions : Question_interface {
    bool ask(const QString&, const QString&, const QString&) override { return false; }
    void error(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

// Bytes the heap holds now.
size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

long status_kib(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

void generate(Config& config)
{
    constexpr int servers = max_servers;
    constexpr int devices = max_devices;
    std::vector<Server> s(servers);
    for (int i = 0; i < servers; ++i) {
        s[size_t(i)].address = QStringLiteral("relay-%1.example.net").arg(i, 3, 10, QLatin1Char('0'));
        s[size_t(i)].port = uint16_t(20000 + i % 7);
        s[size_t(i)].notes = QStringLiteral("Узел связи №%1").arg(i);
        if (i % 3 == 0) {
            s[size_t(i)].username = QStringLiteral("operator");
            s[size_t(i)].password = QStringLiteral("secret-%1").arg(i);
        }
    }
    std::vector<Device> d(devices);
    uint64_t imei = 352000000000000ull;
    for (int i = 0; i < devices; ++i) {
        Device& x = d[size_t(i)];
        x.server = uint16_t(i / (devices / servers + 1));
        x.imei = imei + uint64_t(i) * 7;
        x.set_pin(QByteArray::number(1000 + i % 9000));
        x.notes = QStringLiteral("Автомобиль %1, гараж %2").arg(i).arg(i % 40);
    }
    config.install(std::move(s), std::move(d));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir; // the log file, if anything is logged, goes there
    QDir::setCurrent(dir.path());
    No_questions ui;
    QElapsedTimer t;

    QByteArray text;
    {
        Config original;
        reset_to_default(original.request_info);
        original.params.set(p_simultaneously, true, 500);
        generate(original);
        t.start();
        auto written = write_config(original, Write_mode::view, nullptr, ui);
        const qint64 first_write_ms = t.elapsed();
        if (!written)
            return 1;
        text = std::move(*written);
        std::printf("devices: %zu, servers: %zu, text: %.1f MiB\n", original.devices().size(),
                    original.servers().size(), text.size() / 1048576.0);
        std::printf("write (generated model): %lld ms\n", static_cast<long long>(first_write_ms));
    }
    malloc_trim(0);

    Config config;
    const size_t heap_before = heap_in_use();
    t.start();
    read_config_text(text, config);
    const qint64 read_ms = t.elapsed();
    malloc_trim(0);
    const size_t model = heap_in_use() - heap_before;
    std::printf("read into installed model: %lld ms\n", static_cast<long long>(read_ms));
    std::printf("model memory: %.1f MiB, %.1f bytes per device (sizeof(Device) = %zu)\n", model / 1048576.0,
                double(model) / double(config.devices().size()), sizeof(Device));

    t.start();
    const auto again = write_config(config, Write_mode::save, nullptr, ui);
    const qint64 write_ms = t.elapsed();
    std::printf("write (read model): %lld ms, %s\n", static_cast<long long>(write_ms),
                again && *again == text ? "same text" : "TEXT DIFFERS");
    std::printf("peak resident (VmHWM): %.1f MiB\n", status_kib("VmHWM:") / 1024.0);
    return again && *again == text ? 0 : 1;
}
