/*
 * Tests protected configuration files. A container is laid out as two marker bytes, then an 8-byte
 * nonce in the clear, then, encrypted by container_ofb from offset 10, an 8-byte check value over
 * the body and the body itself: a 3-byte little-endian text length, 5 LZMA property bytes and the
 * compressed stream. Reference helpers recompute the check value and the stream cipher
 * independently. seal wraps any body with a check value that fits, and open_body strips the
 * container again, so single faults can be planted behind a valid check. Scripted_passwords
 * replays answers and records every question, so each test can assert which dialogs appeared and
 * in what order. Plain UTF-8 files, writes cut short by a lowered file-size limit, and the names
 * of LZMA codes are covered as well.
 */
#include "app/err.h"
#include "app/prompts.h"
#include "config/config_file.h"
#include "config/protected_file.h"
#include "tests/support/test_util.h"

#include <QtTest>

#include <lzma/LzmaEnc.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

// Titles for the first question on load, for each question after a wrong password, and for the new
// password asked when saving.
const QString title_open = QStringLiteral("Файл зашифрован - введите пароль");
const QString title_retry = QStringLiteral("Пароль не подошёл - попробуйте ещё раз");
const QString title_new = QStringLiteral("Новый пароль");
// An answer that cancels the dialog; an empty answer is "Без пароля".
const QString cancel_answer = QStringLiteral("<cancel>");

// Answers password questions from a script and records each question as
// "mode|title". An exhausted script cancels.
class Scripted_passwords : public Password_source {
public:
    explicit Scripted_passwords(QStringList script)
        : answers(std::move(script)) {}
    // The question is recorded before an answer is taken, so a question that ends in a cancel,
    // including one asked after the script has run out, still appears in asked.
    bool password(Mode mode, const QString& title, QString& out) override {
        // Indexed by the Mode value, so open, retry and new must be 0, 1 and 2 in that enum.
        static const char* const names[] = {"open", "retry", "new"};
        asked << QLatin1String(names[int(mode)]) + QLatin1Char('|') + title;
        if (answers.isEmpty())
            return false;
        // Answers are used in order, one per question, across every call on the same object; a
        // test that saves and loads with one object must script an answer for each question.
        const QString a = answers.takeFirst();
        if (a == cancel_answer)
            return false;
        out = a;
        return true;
    }
    QStringList answers;
    QStringList asked;
};

// Builds the same "mode|title" string that password() records, for comparison with asked.
QString q(const char* mode, const QString& title) {
    return QLatin1String(mode) + QLatin1Char('|') + title;
}

class Recorded_questions : public Question_interface {
public:
    // Never agrees to anything; only error texts are kept, in order.
    bool ask(const QString&, const QString&, const QString&) override { return false; }
    void error(const QString& text) override { errors << text; }
    QStringList errors;
};

// Reference forms of the check value and the stream cipher: whole 64-bit
// blocks, zero-padded, written straight from the description of the format.
uint64_t ref_e(const Tea_key& k, uint64_t block) {
    // The block's low 32 bits go into the first word and its high 32 bits into the second,
    // matching Block64's low and high halves.
    uint32_t a = uint32_t(block), b = uint32_t(block >> 32);
    tea_encrypt(k.data(), a, b);
    return uint64_t(a) | uint64_t(b) << 32;
}

// Packs up to eight bytes from offset i, little-endian; bytes past the end stay zero, so 13 bytes
// give a second block of five data bytes and three zero bytes.
uint64_t ref_block(const QByteArray& d, int i) {
    uint64_t w = 0;
    for (int j = 0; j < 8 && i + j < d.size(); ++j)
        w |= uint64_t(uint8_t(d[i + j])) << (8 * j);
    return w;
}

// Each block is XORed with the previous result and encrypted; with no data the loop never runs and
// the initial value comes back unchanged.
uint64_t ref_mac(const Tea_key& k, const QByteArray& d, uint64_t iv) {
    uint64_t s = iv;
    for (int i = 0; i < d.size(); i += 8)
        s = ref_e(k, s ^ ref_block(d, i));
    return s;
}

// The keystream is the nonce encrypted again and again. Each byte of a block is XORed with the
// matching byte of the current keystream word, lowest byte first, and a short last block uses only
// the leading bytes, so applying it twice restores the data.
QByteArray ref_ofb(const Tea_key& k, QByteArray d, uint64_t nonce) {
    uint64_t s = nonce;
    for (int i = 0; i < d.size(); i += 8) {
        s = ref_e(k, s);
        for (int j = 0; j < 8 && i + j < d.size(); ++j)
            d[i + j] = char(uint8_t(d[i + j]) ^ uint8_t(s >> (8 * j)));
    }
    return d;
}

// Passes QByteArray storage to functions that take uint8_t pointers; data() detaches a shared
// array, so writes land only in this copy.
uint8_t* u8(QByteArray& a) {
    return reinterpret_cast<uint8_t*>(a.data());
}

// Writes the low half and then the high half, each little-endian, the byte order the container
// uses for the nonce and the check value.
QByteArray le64(Block64 v) {
    QByteArray r(8, '\0');
    for (int i = 0; i < 4; ++i) {
        r[i] = char(v.low >> (8 * i));
        r[4 + i] = char(v.high >> (8 * i));
    }
    return r;
}

// The plaintext from offset 18 on (length, LZMA properties, stream) of a container.
QByteArray open_body(QByteArray file, const QString& password) {
    // Reads the nonce little-endian from offsets 2 to 9, then decrypts everything from offset 10
    // in place, check value included, so mid(18) is the plain body. The check value is decrypted
    // but never verified here.
    const Tea_key key = derive_container_key(password);
    const uint8_t* n = reinterpret_cast<const uint8_t*>(file.constData()) + 2;
    const Block64 nonce{uint32_t(n[0] | n[1] << 8 | n[2] << 16 | uint32_t(n[3]) << 24),
                        uint32_t(n[4] | n[5] << 8 | n[6] << 16 | uint32_t(n[7]) << 24)};
    container_ofb(key, u8(file) + 10, size_t(file.size() - 10), nonce);
    return file.mid(18);
}

// A container around any body, with a check value that fits it.
QByteArray seal(const QByteArray& body, const QString& password, Block64 nonce = {7, 9}) {
    // The check value covers only the body and starts from a zero initial value. The marker bytes
    // and the nonce stay in the clear, and everything from offset 10 is encrypted, so bytes 10 to
    // 17 hold the encrypted check value.
    const Tea_key key = derive_container_key(password);
    const Block64 mac = container_mac(key, reinterpret_cast<const uint8_t*>(body.constData()),
                                      size_t(body.size()), Block64{});
    QByteArray file = QByteArray("\x97\xA1") + le64(nonce) + le64(mac) + body;
    container_ofb(key, u8(file) + 10, size_t(file.size() - 10), nonce);
    return file;
}

// Three bytes, lowest first; 70000 gives 0x70, 0x11, 0x01, and bits above 24 are dropped.
QByteArray le24(int v) {
    return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16);
}

// Allocation callbacks for LzmaEncode; the allocator pointer passed as the first argument is not
// used.
void* test_alloc_fn(void*, size_t size) {
    return std::malloc(size);
}

void test_free_fn(void*, void* address) {
    std::free(address);
}

ISzAlloc test_alloc = {test_alloc_fn, test_free_fn};

// Incompressible printable text, the same every run.
QByteArray noise_text(int size) {
    QByteArray t(size, '\0');
    // A fixed seed and a linear congruential step give the same bytes on every run; bits 16 and up
    // pick one of the 95 characters from space to tilde.
    uint32_t x = 12345;
    for (char& c : t) {
        x = x * 1103515245u + 12345u;
        c = char(' ' + (x >> 16) % 95);
    }
    return t;
}

// Holds multibyte UTF-8 inside a quoted string, so round trips also carry non-ASCII text.
const QByteArray sample_text =
    "server \"10.0.0.1\" 7000 {\n  device 123456789012345 \"pin\" \"Грузовик №7\"\n}\n";

// Expected error for a file that neither starts with the marker nor reads as UTF-8; %1 is the file
// name.
QString not_utf8_message(const QString& name) {
    return QStringLiteral("Файл «%1» не может быть файлом конфигурации: он не зашифрованный (в нём нет "
                          "соответствующего заголовка), но и не содержит текст в кодировке UTF-8.")
        .arg(name);
}

// Expected error when decryption worked but the LZMA decoder failed; %1 is the name of its result
// or status code.
QString lzma_message(const QString& name) {
    return QStringLiteral(
               "Удалось расшифровать файл, но не удалось разархивировать. Библиотека LZMA сказала: "
               "«%1».")
        .arg(name);
}

// Loads and returns the error message, or "" when nothing was thrown.
QString load_error(const QString& file, Scripted_passwords& pw, QByteArray& text, bool* result = nullptr) {
    // result is written only when load_config_file returns normally; if it throws, result keeps
    // the caller's starting value.
    try {
        const bool r = load_config_file(file, pw, text);
        if (result)
            *result = r;
        return QString();
    } catch (const Err& e) {
        return e.message();
    }
}

// Limits the size of files this process writes, for as long as it lives.
class File_size_limit {
public:
    // SIGXFSZ is ignored, so a write over the limit fails with an error the code can report
    // instead of ending the process. Only the soft limit is lowered.
    explicit File_size_limit(rlim_t limit) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit r = old;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    // Restores the earlier limit, so later writes in the same process are not cut short.
    ~File_size_limit() { setrlimit(RLIMIT_FSIZE, &old); }

private:
    struct rlimit old;
};

} // namespace

class Tst_protected_file : public QObject {
    Q_OBJECT
private slots:
    void mac_and_ofb_match_reference();
    void key_derivation();
    void pinned_container();
    void round_trip_data();
    void round_trip();
    void nonce_makes_every_file_different();
    void wrong_password_asks_again();
    void cancel_data();
    void cancel();
    void damaged_byte_leads_back_to_password();
    void appended_or_cut_bytes_never_give_text();
    void short_protected_files_data();
    void short_protected_files();
    void damaged_stream_data();
    void damaged_stream();
    void plain_files_data();
    void plain_files();
    void missing_and_empty_files();
    void save_without_password();
    void length_limit();
    void failed_save_keeps_old_file_data();
    void failed_save_keeps_old_file();
    void save_or_report_shows_error();
    void stream_is_raw_lzma1_with_end_marker();
    void lzma_names_data();
    void lzma_names();
};

void Tst_protected_file::mac_and_ofb_match_reference() {
    const Tea_key key = {0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u};
    const Block64 iv{0xDEADBEEFu, 0x0BADF00Du};
    const uint64_t iv64 = uint64_t(iv.low) | uint64_t(iv.high) << 32;
    QByteArray data(41, '\0');
    // Varied byte values, so a wrong byte order or offset changes the results.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 37 + 11);
    // Every length from 0 to 41: empty data, each partial block size, whole blocks, and 41 bytes,
    // which is five blocks plus one byte.
    for (int len = 0; len <= data.size(); ++len) {
        const QByteArray d = data.left(len);
        const Block64 mac =
            container_mac(key, reinterpret_cast<const uint8_t*>(d.constData()), size_t(len), iv);
        QCOMPARE(uint64_t(mac.low) | uint64_t(mac.high) << 32, ref_mac(key, d, iv64));
        QByteArray enc = d;
        // Encrypting twice in place with the same nonce must restore the data, since the cipher
        // only XORs a keystream.
        container_ofb(key, u8(enc), size_t(len), iv);
        QCOMPARE(enc, ref_ofb(key, d, iv64));
        container_ofb(key, u8(enc), size_t(len), iv);
        QCOMPARE(enc, d);
    }
    // Zero bytes leave the initial value; one zero byte is a whole (padded) block.
    QCOMPARE(container_mac(key, nullptr, 0, iv), iv);
    const uint8_t zero = 0;
    QVERIFY(container_mac(key, &zero, 1, iv) != iv);
}

void Tst_protected_file::key_derivation() {
    // The key depends on every byte of the UTF-8 password, and on nothing else.
    const Tea_key k1 = derive_container_key(QStringLiteral("пароль"));
    QCOMPARE(derive_container_key(QStringLiteral("пароль")), k1);
    QVERIFY(derive_container_key(QStringLiteral("парол")) != k1);
    QVERIFY(derive_container_key(QStringLiteral("пароль ")) != k1);
    // An empty password still gets a key of its own.
    QVERIFY(derive_container_key(QString()) != k1);
}

void Tst_protected_file::pinned_container() {
    // A file written once; if this changes, files already on users' disks no longer open.
    const QByteArray pinned =
        QByteArray::fromHex("97a167452301efcdab896801e3e1b8608c2c5938c8022b459bb4ef58c4c9d7c0"
                            "57f0102261e20bed5432b554986ce252fa96079a4b8d6efc7010932b6c7c7739"
                            "0e1272f8ce530bfdc9b45732fd442dad7c782f0a9b9e4928f9cc283cd3ed0e0a"
                            "a8a572076064d4d409287ecc8f2253d8");
    // A fixed nonce makes the output reproducible, and the comparison covers every byte, header
    // included.
    const QByteArray made =
        encrypt_container(sample_text, QStringLiteral("пароль №1"), Nonce{0x01234567u, 0x89ABCDEFu});
    QCOMPARE(made.toHex(), pinned.toHex());

    // Loads the stored bytes rather than the freshly made ones, so the reading side is pinned as
    // well.
    Temp_cwd cwd;
    write_bytes(cwd.file("pinned"), pinned);
    Scripted_passwords pw({QStringLiteral("пароль №1")});
    QByteArray text;
    QVERIFY(load_config_file(cwd.file("pinned"), pw, text));
    QCOMPARE(text, sample_text);
}

void Tst_protected_file::round_trip_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty text") << QByteArray() << QStringLiteral("p");
    QTest::newRow("one byte") << QByteArray("x") << QStringLiteral("secret");
    QTest::newRow("Cyrillic password") << sample_text << QStringLiteral("Пароль с пробелом и ё");
    // 13 bytes of text leave a partial last block.
    QTest::newRow("partial final block") << QByteArray("123456789abcd") << QStringLiteral("12345678");
    // 70000 bytes need all three length bytes, since 70000 is above 65535.
    QTest::newRow("one-character password") << noise_text(70000) << QStringLiteral("a");
    // Zero bytes inside the text must come back intact; the password is a single character outside
    // the 16-bit range.
    QTest::newRow("zero bytes in text") << QByteArray("a\0b\0", 4) << QStringLiteral("\U0001F512");
}

void Tst_protected_file::round_trip() {
    QFETCH(QByteArray, text);
    QFETCH(QString, password);
    Temp_cwd cwd;
    const QString file = cwd.file("c.zelvo_tq_upload");
    // One answer: saving asks for a new password exactly once, with no second question to confirm
    // it.
    Scripted_passwords save_pw({password});
    QVERIFY(save_config_file(file, text, save_pw));
    QCOMPARE(save_pw.asked, QStringList{q("new", title_new)});
    const QByteArray bytes = read_bytes(file);
    QVERIFY(bytes.startsWith("\x97\xA1"));
    // The length field at the start of the body must equal the text size.
    QCOMPARE(open_body(bytes, password).left(3), le24(text.size()));

    Scripted_passwords load_pw({password});
    // Starts non-empty, so the load has to replace the contents rather than add to them.
    QByteArray loaded("junk");
    QVERIFY(load_config_file(file, load_pw, loaded));
    QCOMPARE(loaded, text);
    QCOMPARE(load_pw.asked, QStringList{q("open", title_open)});
}

void Tst_protected_file::nonce_makes_every_file_different() {
    Temp_cwd cwd;
    // Four answers: each of the two saves and each of the two loads asks once.
    Scripted_passwords pw({"pw", "pw", "pw", "pw"});
    QVERIFY(save_config_file(cwd.file("a"), sample_text, pw));
    QVERIFY(save_config_file(cwd.file("b"), sample_text, pw));
    const QByteArray a = read_bytes(cwd.file("a")), b = read_bytes(cwd.file("b"));
    QCOMPARE(a.size(), b.size());
    // Bytes 2 to 9 are the nonce. A different nonce must also change every encrypted byte from
    // offset 10 on, even with the same text and password.
    QVERIFY(a.mid(2, 8) != b.mid(2, 8));
    QVERIFY(a.mid(10) != b.mid(10));
    QByteArray ta, tb;
    QVERIFY(load_config_file(cwd.file("a"), pw, ta));
    QVERIFY(load_config_file(cwd.file("b"), pw, tb));
    QCOMPARE(ta, sample_text);
    QCOMPARE(tb, sample_text);
}

void Tst_protected_file::wrong_password_asks_again() {
    Temp_cwd cwd;
    write_bytes(cwd.file("c"), encrypt_container(sample_text, "right", Nonce{1, 2}));
    // Three wrong answers, among them the right one with other case and the empty one.
    Scripted_passwords pw({"wrong", "Right", "", "right"});
    QByteArray text;
    QVERIFY(load_config_file(cwd.file("c"), pw, text));
    QCOMPARE(text, sample_text);
    // The first question uses the open title and every later one uses the retry title.
    QCOMPARE(pw.asked, (QStringList{q("open", title_open), q("retry", title_retry), q("retry", title_retry),
                                    q("retry", title_retry)}));
}

void Tst_protected_file::cancel_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("questions");
    // A cancel at the first question means one question was asked; after two wrong answers, the
    // third question is the one cancelled.
    QTest::newRow("first question") << QStringList{cancel_answer} << 1;
    QTest::newRow("after two wrong") << QStringList{"a", "b", cancel_answer} << 3;
}

void Tst_protected_file::cancel() {
    QFETCH(QStringList, script);
    QFETCH(int, questions);
    Temp_cwd cwd;
    write_bytes(cwd.file("c"), encrypt_container(sample_text, "right", Nonce{1, 2}));
    Scripted_passwords pw(script);
    QByteArray text;
    // A cancelled load returns false without throwing and leaves the text empty.
    QVERIFY(!load_config_file(cwd.file("c"), pw, text));
    QVERIFY(text.isEmpty());
    QCOMPARE(pw.asked.size(), questions);

    // Saving: cancelling the new password writes nothing and keeps the old file.
    Scripted_passwords save_pw({cancel_answer});
    write_bytes(cwd.file("old"), "old");
    QVERIFY(!save_config_file(cwd.file("old"), sample_text, save_pw));
    QCOMPARE(read_bytes(cwd.file("old")), QByteArray("old"));
}

void Tst_protected_file::damaged_byte_leads_back_to_password() {
    Temp_cwd cwd;
    const QByteArray good = encrypt_container(sample_text, "pw", Nonce{0x11111111u, 0x22222222u});
    const QString file = cwd.file("c");
    // Flips bits in every byte from offset 2, so the nonce, the check value and the body are all
    // hit. The marker bytes are skipped, because a changed marker makes the file read as plain
    // text.
    for (int i = 2; i < good.size(); ++i) {
        for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
            QByteArray bad = good;
            bad[i] = char(uint8_t(bad[i]) ^ mask);
            write_bytes(file, bad);
            Scripted_passwords pw({"pw"});
            QByteArray text;
            bool result = true;
            const QString err = load_error(file, pw, text, &result);
            const QByteArray where = QByteArray::number(i) + " ^ " + QByteArray::number(mask);
            // Every change must be caught by the check value: no error, a false result, and
            // exactly one retry, which the exhausted script cancels.
            QVERIFY2(err.isEmpty() && !result, where);
            QVERIFY2(pw.asked == (QStringList{q("open", title_open), q("retry", title_retry)}), where);
            QVERIFY2(text.isEmpty(), where);
        }
    }
}

void Tst_protected_file::appended_or_cut_bytes_never_give_text() {
    // The check value reads a last partial block zero-extended, so a byte appended
    // that decrypts to zero keeps it valid; the stream size check must catch that.
    Temp_cwd cwd;
    const QByteArray good = encrypt_container(sample_text, "pw", Nonce{3, 4});
    // The body length modulo 8 is the size of the last partial block. With 0, an appended byte
    // would start a new block, so the test needs a real tail.
    const int tail = (good.size() - 18) % 8;
    QVERIFY2(tail >= 1 && tail <= 6, "the fixture must end in a partial block");
    const QString file = cwd.file("c");
    const QString consumed_prefix =
        QStringLiteral("Удалось расшифровать файл, но не удалось разархивировать. Архив "
                       "имеет размер %1 байтов, но библиотека LZMA сказала, что из "
                       "них обработано")
            .arg(good.size() - 26 + 1);
    int kept_check = 0;
    // Of the 256 possible appended bytes, only one decrypts to zero and keeps the check value;
    // every other byte must fail the check and lead to a cancelled retry.
    for (int v = 0; v < 256; ++v) {
        write_bytes(file, good + char(v));
        Scripted_passwords pw({"pw"});
        QByteArray text;
        bool result = true;
        const QString err = load_error(file, pw, text, &result);
        if (err.isEmpty()) {
            QVERIFY(!result);
            QCOMPARE(pw.asked.size(), 2);
        } else {
            QVERIFY2(err.startsWith(consumed_prefix), qPrintable(err));
            ++kept_check;
        }
    }
    QCOMPARE(kept_check, 1);

    // Cuts from one byte up to the whole stream, always keeping the 26-byte header; each cut must
    // return false or throw, and must never produce text.
    for (int cut = 1; cut <= good.size() - 26; ++cut) {
        write_bytes(file, good.left(good.size() - cut));
        Scripted_passwords pw({"pw"});
        QByteArray text;
        bool result = true;
        const QString err = load_error(file, pw, text, &result);
        QVERIFY2(!result || !err.isEmpty(), QByteArray::number(cut));
        QVERIFY(text.isEmpty());
    }
}

void Tst_protected_file::short_protected_files_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("asked");
    const QString too_small =
        QStringLiteral("Файл «%1» помечен как зашифрованный файл конфигурации, но он слишком "
                       "маленький (%2 байтов) - даже заголовок влезает не полностью.");
    const QByteArray magic("\x97\xA1");
    // arg("%1", "2") puts "%1" back in its own place, leaving it for the file name later, and
    // fills %2 with the size.
    QTest::newRow("magic alone") << magic << too_small.arg("%1", "2") << QStringList();
    // 25 bytes is one short of the 18-byte header plus 3 length bytes and 5 property bytes.
    QTest::newRow("25 bytes") << magic + QByteArray(23, 'x') << too_small.arg("%1", "25") << QStringList();
    // At 26 bytes the header is complete, so the check is tried; the filler fails it, and the
    // retry is cancelled without an error.
    QTest::newRow("26 bytes, check fails") << magic + QByteArray(24, 'x') << QString()
                                           << QStringList{q("open", title_open), q("retry", title_retry)};
    // A header whose check value fits but no stream at all.
    QTest::newRow("26 bytes, check fits")
        << seal(le24(0) + QByteArray::fromHex("5d00000001"), "pw") << lzma_message("ERROR_INPUT_EOF")
        << QStringList{q("open", title_open)};
}

void Tst_protected_file::short_protected_files() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QStringList, asked);
    // Guards the rows: every file here is at most the 26-byte header.
    QCOMPARE(bytes.size() <= 26, true);
    Temp_cwd cwd;
    const QString file = cwd.file("c");
    write_bytes(file, bytes);
    Scripted_passwords pw({"pw"});
    QByteArray text;
    bool result = true;
    // Only rows whose message still holds %1 have the file name filled in.
    QCOMPARE(load_error(file, pw, text, &result), error.contains("%1") ? error.arg(file) : error);
    QCOMPARE(pw.asked, asked);
    // Either the load returned false or an error was expected.
    QVERIFY(!result || !error.isEmpty());
}

void Tst_protected_file::damaged_stream_data() {
    // Containers whose check value fits (made with the password) but whose
    // content is wrong: each failure of the decompressor has its own message.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    // Splits a real container's body into 3 length bytes, 5 property bytes and the stream with its
    // end marker.
    const QByteArray body = open_body(encrypt_container(sample_text, "pw", Nonce{5, 6}), "pw");
    const QByteArray props = body.mid(3, 5);
    const QByteArray stream = body.mid(8);
    const int len = sample_text.size();
    // Pins the encoder's property bytes, since the rows below are built around them.
    QCOMPARE(props, QByteArray::fromHex("5d00000001"));

    // Replaces the first property byte with 0xFF and keeps the other four.
    QTest::newRow("unsupported properties")
        << seal(le24(len) + "\xFF" + props.mid(1) + stream, "pw") << lzma_message("ERROR_UNSUPPORTED");
    // Three bytes are cut from the end of the stream.
    QTest::newRow("stream cut short")
        << seal(le24(len) + props + stream.left(stream.size() - 3), "pw") << lzma_message("ERROR_INPUT_EOF");
    // A length one short of the text gives ERROR_DATA; one too many gets its own message naming
    // both lengths.
    QTest::newRow("length too small")
        << seal(le24(len - 1) + props + stream, "pw") << lzma_message("ERROR_DATA");
    QTest::newRow("length too large")
        << seal(le24(len + 1) + props + stream, "pw")
        << QStringLiteral("Удалось расшифровать файл, но не удалось разархивировать. Длина разархивированных "
                          "данных (%1 байтов) не совпала с указанной в заголовке (%2 байтов).")
               .arg(len)
               .arg(len + 1);
    // Two bytes after the end marker: the message gives the full archive size and the smaller part
    // the decoder consumed.
    QTest::newRow("bytes after the end marker")
        << seal(le24(len) + props + stream + "zz", "pw")
        << QStringLiteral("Удалось расшифровать файл, но не удалось разархивировать. Архив имеет размер %1 "
                          "байтов, но библиотека LZMA сказала, что из них обработано %2 байтов.")
               .arg(stream.size() + 2)
               .arg(stream.size());

    // The same text compressed without an end marker.
    CLzmaEncProps p;
    LzmaEncProps_Init(&p);
    QByteArray raw(len + 100, '\0'), raw_props(5, '\0');
    // raw has 100 bytes of room beyond the text, and the encoder lowers raw_len to what it
    // actually wrote.
    SizeT raw_len = SizeT(raw.size()), props_len = 5;
    // The 0 after props_len tells the encoder to leave out the end marker, so the decoder has to
    // report that it may have finished without one.
    QCOMPARE(LzmaEncode(u8(raw), &raw_len, reinterpret_cast<const Byte*>(sample_text.constData()), SizeT(len),
                        &p, u8(raw_props), &props_len, 0, nullptr, &test_alloc, &test_alloc),
             SZ_OK);
    raw.resize(int(raw_len));
    QTest::newRow("no end marker") << seal(le24(len) + raw_props + raw, "pw")
                                   << lzma_message("STATUS_MAYBE_FINISHED_WITHOUT_MARK");
}

void Tst_protected_file::damaged_stream() {
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    Temp_cwd cwd;
    write_bytes(cwd.file("c"), file);
    Scripted_passwords pw({"pw"});
    QByteArray text;
    QCOMPARE(load_error(cwd.file("c"), pw, text), error);
    QVERIFY(text.isEmpty());
    // A check that fits leads to no retry; the error follows a single question.
    QCOMPARE(pw.asked, QStringList{q("open", title_open)});
}

void Tst_protected_file::plain_files_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    // Accepted text comes back byte for byte, BOM and CR LF included.
    QTest::newRow("BOM and CR LF") << QByteArray("\xEF\xBB\xBF# a\r\nserver \"x\" 1 {}\r\n") << true;
    QTest::newRow("no BOM, LF, Cyrillic") << QByteArray("# Грузовики\nserver \"x\" 1 {}\n") << true;
    QTest::newRow("four-byte character") << QByteArray("\xF0\x9F\x94\x92") << true;
    // Overlong and surrogate forms still load; rejecting them is left to the scanner.
    QTest::newRow("overlong form, left to the scanner") << QByteArray("\xC0\x80") << true;
    QTest::newRow("surrogate, left to the scanner") << QByteArray("\xED\xA0\x80") << true;
    // A 0x97 without the second marker byte is not a container and not UTF-8 either, so it gets
    // the not-UTF-8 error rather than a password question.
    QTest::newRow("one byte 0x97") << QByteArray("\x97") << false;
    QTest::newRow("0x97 without the second magic byte") << QByteArray("\x97\xA0 text") << false;
    // A zero byte is refused, though it is valid UTF-8.
    QTest::newRow("zero byte") << QByteArray("abc\0def", 7) << false;
    QTest::newRow("continuation byte at a start") << QByteArray("ab\x80") << false;
    QTest::newRow("lead byte above 0xF7") << QByteArray("\xF8\x80\x80\x80") << false;
    QTest::newRow("lead byte cut by the end") << QByteArray("ab\xE2\x82") << false;
    QTest::newRow("lead byte followed by ASCII") << QByteArray("\xD0x") << false;
    QTest::newRow("Windows-1251 text") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << false;
}

void Tst_protected_file::plain_files() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    Temp_cwd cwd;
    const QString file = cwd.file("plain.zelvo_tq_upload");
    write_bytes(file, bytes);
    Scripted_passwords pw({"pw"});
    QByteArray text;
    bool result = false;
    const QString err = load_error(file, pw, text, &result);
    QCOMPARE(err, accepted ? QString() : not_utf8_message(file));
    QCOMPARE(result, accepted);
    QCOMPARE(text, accepted ? bytes : QByteArray());
    // Plain files never ask for a password.
    QVERIFY(pw.asked.isEmpty());
}

void Tst_protected_file::missing_and_empty_files() {
    Temp_cwd cwd;
    Scripted_passwords pw({"pw"});
    QByteArray text("junk");
    QCOMPARE(load_error(cwd.file("none"), pw, text),
             QStringLiteral("Не найден файл «%1».").arg(cwd.file("none")));

    // An empty file counts as empty plain text: the load returns true, asks nothing and leaves the
    // text empty.
    write_bytes(cwd.file("empty"), QByteArray());
    bool result = false;
    QCOMPARE(load_error(cwd.file("empty"), pw, text, &result), QString());
    QVERIFY(result);
    QVERIFY(text.isEmpty());
    QVERIFY(pw.asked.isEmpty());
}

void Tst_protected_file::save_without_password() {
    Temp_cwd cwd;
    const QString file = cwd.file("c");
    write_bytes(file, "previous content");
    // An empty answer saves plain text with a UTF-8 BOM added in front; loading it back keeps that
    // BOM in the text.
    Scripted_passwords pw({QString()}); // "Без пароля"
    QVERIFY(save_config_file(file, sample_text, pw));
    QCOMPARE(read_bytes(file), QByteArray("\xEF\xBB\xBF") + sample_text);
    QByteArray text;
    QVERIFY(load_config_file(file, pw, text));
    QCOMPARE(text, QByteArray("\xEF\xBB\xBF") + sample_text);

    Scripted_passwords pw2({QString()});
    QVERIFY(save_config_file(file, QByteArray(), pw2));
    // Even empty text is written as the three BOM bytes.
    QCOMPARE(read_bytes(file), QByteArray("\xEF\xBB\xBF"));
}

void Tst_protected_file::length_limit() {
    Temp_cwd cwd;
    const QString file = cwd.file("big");
    Scripted_passwords pw({"pw"});
    QString err;
    try {
        // 16777216 is 2^24, one more than the 3-byte length field can hold; the save must throw
        // before the file is created.
        save_config_file(file, QByteArray(16777216, 'a'), pw);
    } catch (const Err& e) {
        err = e.message();
    }
    QCOMPARE(err,
             QStringLiteral("Не получится записать эту конфигурацию в зашифрованном виде: текст конфигурации "
                            "слишком длинный (16777216 байтов). Запись в зашифрованном виде возможна только "
                            "для конфигураций не длиннее 16777215 байтов. Рекомендуем разбить эту "
                            "конфигурацию на несколько маленьких. Для этого можно запустить несколько копий "
                            "программы, везде переключиться на текстовое представление конфигурации и "
                            "скопировать нужные куски текста через буфер обмена (Ctrl-C/Ctrl-V)."));
    QVERIFY(!QFile::exists(file));

    // The longest text that fits, and its length field.
    QByteArray longest(16777215, 'a');
    const QByteArray made = encrypt_container(longest, "pw", Nonce{1, 1});
    QCOMPARE(open_body(made, "pw").left(3), QByteArray("\xFF\xFF\xFF"));
    QByteArray text;
    QCOMPARE(decrypt_container(made, "pw", text), Decrypt_result::ok);
    QCOMPARE(text.size(), longest.size());
    QVERIFY(text == longest);
}

void Tst_protected_file::failed_save_keeps_old_file_data() {
    QTest::addColumn<QString>("password");
    // -1: the file's folder is a regular file; otherwise the limit on file sizes.
    QTest::addColumn<int>("size_limit");
    QTest::addColumn<QString>("error");
    const QString open_failed = QStringLiteral("Не удалось открыть для записи (или создать) файл «%1».");
    // A write refused by the file-size limit names the system's reason.
    const QString write_failed =
        QStringLiteral("Ошибка при записи конфигурации в файл «%1». Причина: File too large.");
    const QString short_write =
        QStringLiteral("Ошибка при записи конфигурации в файл «%1»: пытались записать "
                       "%2 байтов, а записали %3. Причина: File too large.");
    const QByteArray text = noise_text(2000);
    // The nonce does not change the container's length, so this is the size the save tries to
    // write.
    const int protected_size = encrypt_container(text, "pw", Nonce{0, 0}).size();
    const QString pw = QStringLiteral("pw");
    QTest::newRow("plain, folder is a file") << QString() << -1 << open_failed;
    QTest::newRow("protected, folder is a file") << pw << -1 << open_failed;
    // When nothing fits, even the start of the write fails and gets its own message.
    QTest::newRow("plain, nothing fits")
        << QString() << 0
        << QStringLiteral("Ошибка при начале записи конфигурации в файл «%1». Причина: File too large.");
    QTest::newRow("plain, only the BOM fits") << QString() << 3 << write_failed;
    // The BOM takes 3 of the 100 allowed bytes, so only 97 of the 2000 text bytes are written.
    QTest::newRow("plain, cut short") << QString() << 100 << short_write.arg("%1", "2000", "97");
    QTest::newRow("protected, nothing fits") << pw << 0 << write_failed;
    QTest::newRow("protected, cut short")
        << pw << 50 << short_write.arg("%1", QString::number(protected_size), "50");
}

void Tst_protected_file::failed_save_keeps_old_file() {
    QFETCH(QString, password);
    QFETCH(int, size_limit);
    QFETCH(QString, error);
    Temp_cwd cwd;
    QDir(cwd.path()).mkdir("out");
    QString file = cwd.file("out/c.zelvo_tq_upload");
    // A regular file named folder stands where the folder should be, so the target cannot be
    // opened or created.
    if (size_limit < 0) {
        write_bytes(cwd.file("out/folder"), "a file");
        file = cwd.file("out/folder/c.zelvo_tq_upload");
    } else {
        write_bytes(file, "old content");
    }
    // Files present before the save, to check that no temporary file stays behind.
    const QStringList before = QDir(cwd.file("out")).entryList(QDir::Files);

    Scripted_passwords pw({password});
    QString err;
    try {
        // The limit lives only inside the try block, so it is lifted before anything is read back.
        std::unique_ptr<File_size_limit> limit;
        if (size_limit >= 0)
            limit.reset(new File_size_limit(rlim_t(size_limit)));
        save_config_file(file, noise_text(2000), pw);
    } catch (const Err& e) {
        err = e.message();
    }
    QCOMPARE(err, error.arg(file));
    // Where a target file already existed, the failed save must leave its old content in place.
    if (size_limit >= 0)
        QCOMPARE(read_bytes(file), QByteArray("old content"));
    // No temporary file is left behind.
    QCOMPARE(QDir(cwd.file("out")).entryList(QDir::Files), before);
}

void Tst_protected_file::save_or_report_shows_error() {
    Temp_cwd cwd;
    write_bytes(cwd.file("f"), "x");
    // f is a regular file, so f/c cannot be opened.
    const QString file = cwd.file("f/c");
    // The first save uses "pw" and the second save meets the cancel.
    Scripted_passwords pw({"pw", cancel_answer});
    Recorded_questions questions;
    QVERIFY(!save_config_file_or_report(file, sample_text, pw, questions));
    QCOMPARE(questions.errors,
             QStringList{QStringLiteral("Не удалось открыть для записи (или создать) файл «%1».").arg(file)});
    // The error also goes to the log.
    QVERIFY(cwd.read_log().contains("Не удалось открыть для записи"));

    // A cancel is no error.
    QVERIFY(!save_config_file_or_report(cwd.file("g"), sample_text, pw, questions));
    QCOMPARE(questions.errors.size(), 1);
    QVERIFY(!QFile::exists(cwd.file("g")));
}

void Tst_protected_file::stream_is_raw_lzma1_with_end_marker() {
    // An independent decoder must read the stream and find its end marker.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    Temp_cwd cwd;
    // Repeated text and noise together, so the stream holds both kinds of data.
    const QByteArray text = sample_text.repeated(50) + noise_text(3000);
    const QByteArray body = open_body(encrypt_container(text, "pw", Nonce{8, 9}), "pw");
    // Skips the 3 length bytes; the script receives the 5 property bytes and the stream.
    write_bytes(cwd.file("stream"), body.mid(3));
    // The script splits the first property byte into lc, lp and pb, reads the dictionary size
    // little-endian from the next four bytes, and exits with 3 unless the decoder reached the end
    // marker with nothing after it.
    const char* script = "import lzma, sys\n"
                         "b = open(sys.argv[1], 'rb').read()\n"
                         "d = b[0]; lc = d % 9; d //= 9; lp = d % 5; pb = d // 5\n"
                         "f = {'id': lzma.FILTER_LZMA1, 'lc': lc, 'lp': lp, 'pb': pb,\n"
                         "     'dict_size': int.from_bytes(b[1:5], 'little')}\n"
                         "z = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[f])\n"
                         "out = z.decompress(b[5:])\n"
                         "if not z.eof or z.unused_data: sys.exit(3)\n"
                         "sys.stdout.buffer.write(out)\n";
    QProcess p;
    p.start(python, {"-c", QString::fromLatin1(script), cwd.file("stream")});
    // Waits up to 60 seconds for the decoder.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.readAllStandardError(), QByteArray());
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput(), text);
}

void Tst_protected_file::lzma_names_data() {
    QTest::addColumn<bool>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    const char* results[] = {"OK",
                             "ERROR_DATA",
                             "ERROR_MEM",
                             "ERROR_CRC",
                             "ERROR_UNSUPPORTED",
                             "ERROR_PARAM",
                             "ERROR_INPUT_EOF",
                             "ERROR_OUTPUT_EOF",
                             "ERROR_READ",
                             "ERROR_WRITE",
                             "ERROR_PROGRESS",
                             "ERROR_FAIL",
                             "ERROR_THREAD"};
    // Codes 0 to 12 map to the names in array order.
    for (int i = 0; i < 13; ++i)
        QTest::addRow("result %d", i) << false << i << QString(results[i]);
    // 13 has no name while 16 and 17 do; negative codes are unknown as well.
    QTest::newRow("result 13") << false << 13 << QStringLiteral("UNKNOWN_ERROR(13)");
    QTest::newRow("result 16") << false << 16 << QStringLiteral("ERROR_ARCHIVE");
    QTest::newRow("result 17") << false << 17 << QStringLiteral("ERROR_NO_ARCHIVE");
    QTest::newRow("result -1") << false << -1 << QStringLiteral("UNKNOWN_ERROR(-1)");
    const char* statuses[] = {"STATUS_NOT_SPECIFIED", "STATUS_FINISHED_WITH_MARK", "STATUS_NOT_FINISHED",
                              "STATUS_NEEDS_MORE_INPUT", "STATUS_MAYBE_FINISHED_WITHOUT_MARK"};
    for (int i = 0; i < 5; ++i)
        QTest::addRow("status %d", i) << true << i << QString(statuses[i]);
    QTest::newRow("status 5") << true << 5 << QStringLiteral("UNKNOWN_STATUS(5)");
}

void Tst_protected_file::lzma_names() {
    QFETCH(bool, status);
    QFETCH(int, code);
    QFETCH(QString, name);
    // status chooses which of the two name tables the code is looked up in.
    QCOMPARE(status ? lzma_status_name(code) : lzma_result_name(code), name);
}

QTEST_GUILESS_MAIN(Tst_protected_file)
#include "tst_protected_file.moc"
