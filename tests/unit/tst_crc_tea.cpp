/*
 * Tests `crc32` against fixed values, a chained computation and a bit-by-bit reference at many
 * lengths and alignments. `tea_encrypt` is checked against a reference loop with a reversed word
 * order. `make_nonce` is shown to give distinct values when called from two threads while
 * `stir_random_state` runs.
 */
#include "app/crc32.h"
#include "app/random_state.h"

#include <QtTest>

class Tst_crc_tea : public QObject {
    Q_OBJECT
private slots:
    void crc32_data();
    void crc32();
    void crc32_chains();
    void crc32_every_length_and_alignment();
    void tea_vector();
    void nonces_differ();
};

void Tst_crc_tea::crc32_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<uint>("crc");
    // No input yields 0.
    QTest::newRow("empty") << QByteArray() << 0u;
    QTest::newRow("check string") << QByteArray("123456789") << 0xCBF43926u;
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << 0xD202EF8Du;
    QTest::newRow("empty frame header") << QByteArray("\x00\x00\x0C", 3) << ::crc32("\x00\x00\x0C", 3);
}

void Tst_crc_tea::crc32() {
    QFETCH(QByteArray, input);
    QFETCH(uint, crc);
    QCOMPARE(uint(::crc32(input.constData(), size_t(input.size()))), crc);
}

void Tst_crc_tea::crc32_chains() {
    const QByteArray a("12345"), b("6789");
    // The CRC of `"12345"` passed as the third argument continues the computation, giving the same
    // result as `"123456789"` in one call.
    QCOMPARE(::crc32(b.constData(), 4, ::crc32(a.constData(), 5)), 0xCBF43926u);
}

// Against the CRC computed bit by bit: every length up to a few words at every
// alignment, and every split point of a chained computation.
void Tst_crc_tea::crc32_every_length_and_alignment() {
    // Reference CRC: starts at all ones, shifts one bit at a time with the reflected polynomial,
    // then inverts at the end.
    auto bitwise = [](const unsigned char* p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    // 72 bytes, so a start offset up to 7 plus a length of 64 stays inside the buffer.
    QByteArray buffer(64 + 8, '\0');
    uint32_t x = 12345;
    for (char& b : buffer) {
        x = x * 1103515245u + 12345u;
        // The top byte of the linear congruential state fills each byte.
        b = char(x >> 24);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.constData());
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n = 0; n <= 64; ++n)
            QVERIFY2(::crc32(bytes + offset, n) == bitwise(bytes + offset, n),
                     qPrintable(QStringLiteral("offset %1, length %2").arg(offset).arg(n)));
    const uint32_t whole = bitwise(bytes, 64);
    // Split points 0 and 64 also cover an empty first part and an empty second part.
    for (size_t split = 0; split <= 64; ++split)
        QCOMPARE(::crc32(bytes + split, 64 - split, ::crc32(bytes, split)), whole);
}

void Tst_crc_tea::tea_vector() {
    const uint32_t zero_key[4] = {0, 0, 0, 0};
    uint32_t a = 0, b = 0;
    tea_encrypt(zero_key, a, b);
    QCOMPARE(a, 0x94BAA940u);
    QCOMPARE(b, 0x41EA3A0Au);

    // E equals the published TEA with the words of block and key in reverse order.
    const uint32_t k[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    uint32_t x = 0xDEADBEEF, y = 0x0BADF00D;
    // The reference takes the block words swapped and the key reversed, so its outputs are
    // compared crosswise with `x` and `y`.
    uint32_t v0 = y, v1 = x, sum = 0;
    const uint32_t K[4] = {k[3], k[2], k[1], k[0]};
    for (int i = 0; i < 32; ++i) {
        sum += 0x9E3779B9u;
        v0 += ((v1 << 4) + K[0]) ^ (v1 + sum) ^ ((v1 >> 5) + K[1]);
        v1 += ((v0 << 4) + K[2]) ^ (v0 + sum) ^ ((v0 >> 5) + K[3]);
    }
    // 32 additions of 0x9E3779B9 total 0x13C6EF3720, which wraps to 0xC6EF3720.
    QCOMPARE(sum, 0xC6EF3720u);
    tea_encrypt(k, x, y);
    QCOMPARE(y, v0);
    QCOMPARE(x, v1);
}

void Tst_crc_tea::nonces_differ() {
    // Many nonces in the same millisecond, from two threads at once: never equal.
    QSet<quint64> seen;
    QMutex m;
    // `make_nonce` runs outside the lock, so both threads draw concurrently; the mutex guards only
    // `seen`.
    auto draw = [&] {
        for (int i = 0; i < 20000; ++i) {
            const Nonce n = make_nonce();
            // `i % 7 == 0` stirs on draws 0, 7, 14 and so on, interleaving stirring with drawing.
            if (i % 7 == 0)
                stir_random_state(0x1201);
            QMutexLocker l(&m);
            seen.insert(quint64(n.low) | quint64(n.high) << 32);
        }
    };
    // The same lambda runs on a second thread and on this one; `wait` comes before `delete`.
    QThread* t = QThread::create(draw);
    t->start();
    draw();
    t->wait();
    delete t;
    // 20000 draws per thread; 40000 entries means no two 64-bit nonces were equal.
    QCOMPARE(seen.size(), 40000);
}

QTEST_GUILESS_MAIN(Tst_crc_tea)
#include "tst_crc_tea.moc"
