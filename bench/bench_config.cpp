// Reading and writing the largest configuration: 999 999 devices under 999 servers,
// every device with notes. Prints the times, the text size, the model's memory per
// device and the peak resident memory of the process.

#include "app/prompts.h"
#include "bench/bench_util.h"
#include "config/config.h"
#include "config/config_file.h"
#include "config/config_reader.h"
#include "config/config_writer.h"
#include "config/protected_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>

namespace {

// Answers every password request with the password the protected file is written with below, so
// the load completes without a person.
struct Fixed_password : Password_source {
    bool password(Mode, const QString&, QString& out) override {
        out = QStringLiteral("bench password");
        return true;
    }
};

// Declines every question and prints errors to stderr in place of the windows' dialogs.
struct No_questions : Question_interface {
    bool ask(const QString&, const QString&, const QString&) override { return false; }
    void error(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

// Bytes the heap holds now.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    // Bytes in allocated chunks plus bytes in separately mapped blocks; large allocations are
    // counted only in hblkhd.
    return m.uordblks + m.hblkhd;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Making the temporary directory current keeps any files written relative to the working
    // directory inside it; they go when dir is destroyed.
    QTemporaryDir dir; // the log file, if anything is logged, goes there
    QDir::setCurrent(dir.path());
    No_questions ui;
    QElapsedTimer t;

    QByteArray text;
    {
        // The generated model lives in its own scope, so its memory is released before the read is
        // measured.
        Config original;
        reset_to_default(original.request_info);
        original.params.set(p_simultaneously, true, 500);
        generate_largest_config(original);
        t.start();
        // This first write gives the reference text that the read and the second write are later
        // compared with.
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
    // Everything the read still holds on the heap is counted as model memory.
    const size_t model = heap_in_use() - heap_before;
    std::printf("read into installed model: %lld ms\n", static_cast<long long>(read_ms));
    std::printf("model memory: %.1f MiB, %.1f bytes per device (sizeof(Device) = %zu)\n", model / 1048576.0,
                double(model) / double(config.devices().size()), sizeof(Device));

    t.start();
    // Save mode on the read model must reproduce the reference text byte for byte, or the run
    // reports a difference and fails.
    const auto again = write_config(config, Write_mode::save, nullptr, ui);
    const qint64 write_ms = t.elapsed();
    std::printf("write (read model): %lld ms, %s\n", static_cast<long long>(write_ms),
                again && *again == text ? "same text" : "TEXT DIFFERS");

    // The protected form holds at most 16 777 215 bytes of text: cut the text there.
    const QByteArray cut = text.left(int(max_protected_text_size));
    const QString file = dir.filePath(QStringLiteral("bench.zelvo_tq_upload"));
    t.start();
    write_protected_config_file(file, cut, QStringLiteral("bench password"));
    const qint64 save_ms = t.elapsed();
    Fixed_password pw;
    QByteArray loaded;
    t.start();
    // Fixed_password gives the same password used when saving, and the comparison below expects
    // the loaded text to equal the cut text.
    const bool accepted = load_config_file(file, pw, loaded);
    const qint64 load_ms = t.elapsed();
    std::printf("protected file: %.1f MiB of text -> %.1f MiB file; save %lld ms, load %lld ms, %s\n",
                cut.size() / 1048576.0, QFileInfo(file).size() / 1048576.0, static_cast<long long>(save_ms),
                static_cast<long long>(load_ms), accepted && loaded == cut ? "same text" : "TEXT DIFFERS");

    // VmHWM is the kernel's figure for the process's peak resident set.
    std::printf("peak resident (VmHWM): %.1f MiB\n", status_kib("VmHWM:") / 1024.0);
    // Exit status 0 only when both round trips give identical text; a failed first write has
    // already returned 1.
    return again && *again == text && accepted && loaded == cut ? 0 : 1;
}
