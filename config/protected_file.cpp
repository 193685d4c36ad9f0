/*
 * Builds and opens the protected configuration file. The text is LZMA-compressed behind a length
 * and property header, and a TEA-based chaining check value is computed over that plaintext.
 * Everything from the check value onward is then enciphered in output-feedback mode under a key
 * derived from the password. encrypt_container() runs compress, check, then encipher;
 * decrypt_container() deciphers a copy and compares the check value before it decodes anything.
 * The key and the deciphered bytes are wiped after use, and all words are read and written
 * little-endian so the format does not depend on the host.
 */
#include "config/protected_file.h"

#include "app/err.h"
#include "app/tr_text.h"

#include <QCoreApplication>

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include <cstdlib>
#include <iterator>

namespace {

// Constants of the file format. Every protected file ever written depends on
// them: a file made under other values cannot be opened. Never change them.
constexpr Tea_key password_key_a = {0xC935034Fu, 0x93847F9Cu, 0x9A07F1D6u, 0x483B6948u};
constexpr Tea_key password_key_b = {0x532F0EB2u, 0x6ACACBAAu, 0x83445794u, 0xA9E211A3u};
constexpr Block64 password_initial_a = {0x3AE3192Cu, 0xE19818FDu};
constexpr Block64 password_initial_b = {0xFE992D77u, 0xA8624360u};

constexpr int lzma_props_size = LZMA_PROPS_SIZE;
// Header size is the props offset plus the LZMA property size: 21 + 5 = 26.
static_assert(container_header_size == container_props_offset + lzma_props_size, "header layout");
// Room the compressor gets beyond the text itself.
constexpr int lzma_output_slack = 1000;

const Tr_text text_too_long{
    "write", QT_TRANSLATE_NOOP("write", "Не получится записать эту конфигурацию в зашифрованном виде: текст "
                                        "конфигурации слишком длинный (%1 байтов). Запись в зашифрованном "
                                        "виде возможна только для конфигураций не длиннее %2 байтов. "
                                        "Рекомендуем разбить эту конфигурацию на несколько маленьких. Для "
                                        "этого можно запустить несколько копий программы, везде "
                                        "переключиться на текстовое представление конфигурации и "
                                        "скопировать нужные куски текста через буфер обмена "
                                        "(Ctrl-C/Ctrl-V).")};
const Tr_text text_compress_failed{
    "write",
    QT_TRANSLATE_NOOP("write", "Не удалось заархивировать конфигурацию. Библиотека LZMA сказала: «%1».")};
const Tr_text text_lzma_said{"decrypt",
                             QT_TRANSLATE_NOOP("decrypt", "Удалось расшифровать файл, но не удалось "
                                                          "разархивировать. Библиотека LZMA "
                                                          "сказала: «%1».")};
const Tr_text text_lzma_consumed{
    "decrypt", QT_TRANSLATE_NOOP("decrypt", "Удалось расшифровать файл, но не удалось разархивировать. Архив "
                                            "имеет размер %1 байтов, но библиотека LZMA сказала, что из них "
                                            "обработано %2 байтов.")};
const Tr_text text_lzma_length{
    "decrypt", QT_TRANSLATE_NOOP("decrypt", "Удалось расшифровать файл, но не удалось разархивировать. Длина "
                                            "разархивированных данных (%1 байтов) не совпала с указанной в "
                                            "заголовке (%2 байтов).")};

// Plain malloc and free behind the SDK's allocator interface; the first argument, the interface
// itself, is not needed.
void* lzma_alloc(void*, size_t size) {
    return std::malloc(size);
}

void lzma_free(void*, void* address) {
    std::free(address);
}

ISzAlloc heap_alloc = {lzma_alloc, lzma_free};

uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

Block64 get_block(const uint8_t* p) {
    return {get_le32(p), get_le32(p + 4)};
}

void put_block(uint8_t* p, Block64 v) {
    put_le32(p, v.low);
    put_le32(p + 4, v.high);
}

// TEA enciphers the two words of the block in place.
void encipher(const Tea_key& key, Block64& block) {
    tea_encrypt(key.data(), block.low, block.high);
}

uint8_t* bytes_of(QByteArray& a) {
    return reinterpret_cast<uint8_t*>(a.data());
}

// Keys and plaintext should not outlive their use in freed memory.
void wipe(void* p, size_t n) {
    // Writes go through a volatile pointer so the compiler cannot drop them as stores to memory
    // about to be freed.
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--)
        *v++ = 0;
}

bool same_block(Block64 x, Block64 y) {
    // No early exit: the time taken does not tell how much of the check value fitted.
    return ((x.low ^ y.low) | (x.high ^ y.high)) == 0;
}

} // namespace

// Example: 11 bytes run one full block, then the last three, say 01 02 03, count as t = 0x030201,
// XORed into the low word with 0 into the high word.
Block64 container_mac(const Tea_key& key, const uint8_t* data, size_t length, Block64 initial) {
    Block64 s = initial;
    size_t i = 0;
    for (; length - i >= 8; i += 8) {
        s.low ^= get_le32(data + i);
        s.high ^= get_le32(data + i + 4);
        encipher(key, s);
    }
    if (i < length) {
        uint64_t t = 0;
        for (size_t j = 0; i + j < length; ++j)
            t |= uint64_t(data[i + j]) << (8 * j);
        s.low ^= uint32_t(t);
        s.high ^= uint32_t(t >> 32);
        encipher(key, s);
    }
    return s;
}

void container_ofb(const Tea_key& key, uint8_t* data, size_t length, Block64 nonce) {
    Block64 s = nonce;
    // The state is enciphered before its first use, so the nonce itself never touches the data;
    // for 10 bytes, the second keystream block covers only 2.
    for (size_t i = 0; i < length; i += 8) {
        encipher(key, s);
        const uint64_t k = uint64_t(s.low) | uint64_t(s.high) << 32;
        const size_t n = length - i < 8 ? length - i : 8;
        for (size_t j = 0; j < n; ++j)
            data[i + j] ^= uint8_t(k >> (8 * j));
    }
}

Tea_key derive_container_key(const QString& password) {
    QByteArray utf8 = password.toUtf8();
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.constData());
    const size_t n = size_t(utf8.size());
    const Block64 a = container_mac(password_key_a, p, n, password_initial_a);
    const Block64 b = container_mac(password_key_b, p, n, password_initial_b);
    // The password's UTF-8 copy is wiped once both halves of the key are computed.
    wipe(utf8.data(), n);
    return {a.low, a.high, b.low, b.high};
}

bool has_container_magic(const QByteArray& file_bytes) {
    return file_bytes.size() >= 2 && uint8_t(file_bytes[0]) == container_magic_0 &&
           uint8_t(file_bytes[1]) == container_magic_1;
}

QByteArray encrypt_container(const QByteArray& text_utf8, const QString& password, Nonce nonce) {
    const int length = text_utf8.size();
    // The 24-bit length field caps the text, so longer input is refused before any work is done.
    if (length > max_protected_text_size)
        throw Err(text_too_long.text().arg(length).arg(max_protected_text_size));

    // capacity is both the buffer room after the header and, through packed, the limit LzmaEncode
    // may write; packed comes back as the bytes actually written.
    const SizeT capacity = SizeT(length) + lzma_output_slack;
    QByteArray out(container_header_size + int(capacity), '\0');
    uint8_t* o = bytes_of(out);

    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    SizeT packed = capacity;
    SizeT props_size = lzma_props_size;
    // Argument 1 asks for an end marker, which decrypt_container() requires as
    // LZMA_STATUS_FINISHED_WITH_MARK.
    const SRes res = LzmaEncode(
        o + container_header_size, &packed, reinterpret_cast<const Byte*>(text_utf8.constData()),
        SizeT(length), &props, o + container_props_offset, &props_size, 1, nullptr, &heap_alloc, &heap_alloc);
    if (res != SZ_OK)
        throw Err(text_compress_failed.text().arg(lzma_result_name(res)));
    // A shorter property header would leave a file no decoder accepts.
    if (packed > capacity || props_size != SizeT(lzma_props_size))
        throw Debug(0x1A04);
    // Resizing may move the data, so o is fetched again.
    out.resize(container_header_size + int(packed));
    o = bytes_of(out);
    const size_t size = size_t(out.size());

    // The length goes in as three little-endian bytes; the bound check above makes it fit.
    o[container_length_offset] = uint8_t(length);
    o[container_length_offset + 1] = uint8_t(length >> 8);
    o[container_length_offset + 2] = uint8_t(length >> 16);
    Tea_key key = derive_container_key(password);
    // The check value covers the length, the property header and the stream in plain form,
    // starting from a zero state, and is then enciphered together with them.
    put_block(o + container_mac_offset,
              container_mac(key, o + container_length_offset, size - container_length_offset, Block64{}));

    // The nonce stays in clear at offset 2 so decryption can rebuild the keystream; enciphering
    // starts at offset 10, so the magic can be written last.
    const Block64 iv{nonce.low, nonce.high};
    put_block(o + container_nonce_offset, iv);
    container_ofb(key, o + container_mac_offset, size - container_mac_offset, iv);
    o[0] = uint8_t(container_magic_0);
    o[1] = uint8_t(container_magic_1);
    wipe(key.data(), sizeof key);
    return out;
}

Decrypt_result decrypt_container(const QByteArray& file_bytes, const QString& password,
                                 QByteArray& text_out) {
    // Cleared first, so text_out is empty on a wrong password and on every throw.
    text_out.clear();
    if (file_bytes.size() < container_header_size || !has_container_magic(file_bytes))
        throw Debug(0x1A06);

    // Deciphering happens in place on this copy; file_bytes is left as it was.
    QByteArray copy(file_bytes.constData(), file_bytes.size());
    uint8_t* c = bytes_of(copy);
    const size_t size = size_t(copy.size());
    Tea_key key = derive_container_key(password);
    container_ofb(key, c + container_mac_offset, size - container_mac_offset,
                  get_block(c + container_nonce_offset));
    const Block64 mac =
        container_mac(key, c + container_length_offset, size - container_length_offset, Block64{});
    wipe(key.data(), sizeof key);
    // A mismatch returns instead of throwing, and the deciphered copy is wiped first.
    if (!same_block(mac, get_block(c + container_mac_offset))) {
        wipe(c, size);
        return Decrypt_result::wrong_password;
    }

    const int length = int(c[container_length_offset]) | int(c[container_length_offset + 1]) << 8 |
                       int(c[container_length_offset + 2]) << 16;
    const SizeT stream_size = size - container_header_size;
    // The output buffer is exactly the stated length; produced and consumed go in as limits and
    // come back as the counts the decoder used.
    QByteArray text(length, Qt::Uninitialized);
    SizeT produced = SizeT(length);
    SizeT consumed = stream_size;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes res =
        LzmaDecode(bytes_of(text), &produced, c + container_header_size, &consumed,
                   c + container_props_offset, lzma_props_size, LZMA_FINISH_END, &status, &heap_alloc);
    // The deciphered copy is wiped before any result is checked, so every path below leaves it
    // cleared.
    wipe(c, size);
    if (res != SZ_OK)
        throw Err(text_lzma_said.text().arg(lzma_result_name(res)));
    // Success alone is not enough: the stream must end with its marker, use every byte after the
    // header, and give exactly the stated length.
    if (status != LZMA_STATUS_FINISHED_WITH_MARK)
        throw Err(text_lzma_said.text().arg(lzma_status_name(status)));
    if (consumed != stream_size)
        throw Err(text_lzma_consumed.text().arg(quint64(stream_size)).arg(quint64(consumed)));
    if (produced != SizeT(length))
        throw Err(text_lzma_length.text().arg(quint64(produced)).arg(length));
    text_out = text;
    return Decrypt_result::ok;
}

QString lzma_result_name(int result) {
    static const char* const names[] = {"OK",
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
    // A name's position in the table is its result code; 16 and 17 are named separately, and any
    // other code shows its number, e.g. 20 gives "UNKNOWN_ERROR(20)".
    if (result >= 0 && result < int(std::size(names)))
        return QString::fromLatin1(names[result]);
    if (result == 16)
        return QStringLiteral("ERROR_ARCHIVE");
    if (result == 17)
        return QStringLiteral("ERROR_NO_ARCHIVE");
    return QStringLiteral("UNKNOWN_ERROR(%1)").arg(result);
}

QString lzma_status_name(int status) {
    static const char* const names[] = {"STATUS_NOT_SPECIFIED", "STATUS_FINISHED_WITH_MARK",
                                        "STATUS_NOT_FINISHED", "STATUS_NEEDS_MORE_INPUT",
                                        "STATUS_MAYBE_FINISHED_WITHOUT_MARK"};
    // Decoder statuses follow the same scheme: 0 to 4 by position, others as UNKNOWN_STATUS with
    // the number.
    if (status >= 0 && status < int(std::size(names)))
        return QString::fromLatin1(names[status]);
    return QStringLiteral("UNKNOWN_STATUS(%1)").arg(status);
}
