/*
 * Caches each text's translation per language generation. tr_language_changed bumps a global
 * counter, and text() translates again under a shared mutex whenever its cached generation
 * differs.
 */
#include "app/tr_text.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {
std::atomic<int> g_generation{0};
QMutex& cache_mutex() {
    static QMutex m;
    return m;
}
} // namespace

QString Tr_text::text() const {
    const int gen = g_generation.load(std::memory_order_acquire);
    QMutexLocker lock(&cache_mutex());
    if (generation != gen) {
        cache = QCoreApplication::translate(ctx, src);
        generation = gen;
    }
    return cache;
}

void tr_language_changed() {
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}
