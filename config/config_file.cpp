/*
 * Moves configuration text between memory and disk. Loading tells a protected container from plain
 * text by its magic, checks plain text as loose UTF-8, and decrypts a container while asking for
 * passwords in a loop. Saving asks for a new password and picks a writer: the plain writer puts a
 * byte order mark, then the text, in text mode; the protected writer puts the encrypted bytes in
 * binary mode. Both writers go through open_for_saving, write_part and commit, which turn each
 * failure into an Err carrying a translated message with the file name and, where the system gave
 * one, its reason.
 */
#include "config/config_file.h"

#include "app/err.h"
#include "app/file_read.h"
#include "app/log.h"
#include "app/output_file.h"
#include "app/prompts.h"
#include "app/random_state.h"
#include "app/tr_text.h"
#include "app/utf8.h"
#include "config/protected_file.h"

#include <QCoreApplication>

namespace {

const Tr_text text_not_utf8{
    "decrypt",
    QT_TRANSLATE_NOOP("decrypt", "Файл «%1» не может быть файлом конфигурации: он не зашифрованный (в "
                                 "нём нет соответствующего заголовка), но и не содержит текст в "
                                 "кодировке UTF-8.")};
const Tr_text text_too_small{
    "decrypt",
    QT_TRANSLATE_NOOP("decrypt", "Файл «%1» помечен как зашифрованный файл конфигурации, но он слишком "
                                 "маленький (%2 байтов) - даже заголовок влезает не полностью.")};
const Tr_text title_open{"decrypt", QT_TRANSLATE_NOOP("decrypt", "Файл зашифрован - введите пароль")};
const Tr_text title_retry{"decrypt", QT_TRANSLATE_NOOP("decrypt", "Пароль не подошёл - попробуйте ещё раз")};
const Tr_text title_new{"write", QT_TRANSLATE_NOOP("write", "Новый пароль")};

const Tr_text text_open_failed{
    "write", QT_TRANSLATE_NOOP("write", "Не удалось открыть для записи (или создать) файл «%1».")};
const Tr_text text_bom_failed{
    "write", QT_TRANSLATE_NOOP("write", "Ошибка при начале записи конфигурации в файл «%1».")};
const Tr_text text_write_failed{"write",
                                QT_TRANSLATE_NOOP("write", "Ошибка при записи конфигурации в файл «%1».")};
const Tr_text text_write_short{
    "write",
    QT_TRANSLATE_NOOP("write", "Ошибка при записи конфигурации в файл «%1»: пытались записать %2 байтов, "
                               "а записали %3.")};
const Tr_text text_reason{"write", QT_TRANSLATE_NOOP("write", "Причина: %1.")};
const Tr_text text_commit_failed{
    "write", QT_TRANSLATE_NOOP("write", "Ошибка при завершении записи конфигурации в файл «%1».")};

// UTF-8 in a loose sense: no zero byte, no continuation byte where a character
// must start, no lead byte above 0xF7, and every lead byte followed by its
// continuation bytes. Overlong forms and surrogates are the scanner's business.
bool is_loose_utf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int64_t n = bytes.size();
    for (int64_t i = 0; i < n;) {
        // The unsigned wrap maps 0x01..0x7F to 0..0x7E and turns the zero byte into a huge value,
        // so one comparison passes exactly the nonzero ASCII bytes.
        if (p[i] - 1u < 0x7Fu) { // ASCII other than the zero byte: almost every byte of a configuration
            ++i;
            continue;
        }
        const Utf8_sequence seq = read_utf8(p + i, n - i);
        // Of the ASCII range, only the zero byte gets this far, so an ascii status here means a
        // zero byte and refuses the text; any other byte must start a complete sequence.
        if (seq.status == Utf8_sequence::ascii ? p[i] == 0 : seq.status != Utf8_sequence::complete)
            return false;
        i += seq.length;
    }
    return true;
}

void open_for_saving(Output_file& f, const QString& file_name, QIODevice::OpenMode extra) {
    // Unbuffered, so that every failing write is seen where it happens and not at commit.
    if (!f.open(extra))
        throw Err(text_open_failed.text().arg(file_name));
}

// The system's reason for a failed write (a full disk, a file-size limit), as a sentence
// that follows the message; empty when the system gave none.
QString reason_of(const QFileDevice& f) {
    const QString reason = f.errorString();
    if (f.error() == QFileDevice::NoError || reason.isEmpty())
        return QString();
    return QStringLiteral(" ") + text_reason.text().arg(reason);
}

void write_part(Output_file& out, const QString& file_name, const char* data, qint64 size,
                const Tr_text& failed) {
    QFileDevice& f = out.device();
    const qint64 written = f.write(data, size);
    if (written < 0)
        throw Err(failed.text().arg(file_name) + reason_of(f));
    if (written != size) {
        // A write cut short says nothing of why; the next one fails with the reason.
        const QString message = text_write_short.text().arg(file_name).arg(size).arg(written);
        // The rest is written once more only to draw the system's reason, and the short-write
        // message is thrown whether or not this second write succeeds.
        const qint64 more = f.write(data + written, size - written);
        throw Err(message + (more < 0 ? reason_of(f) : QString()));
    }
}

void commit(Output_file& f, const QString& file_name) {
    // A failed commit is reported without any system reason appended.
    if (!f.commit())
        throw Err(text_commit_failed.text().arg(file_name));
}

} // namespace

bool load_config_file(const QString& file_name, Password_source& passwords, QByteArray& text_out) {
    // Cleared first, so an empty file gives back an empty text and returns true.
    text_out.clear();
    QByteArray bytes;
    read_required_file(file_name, bytes);
    if (bytes.isEmpty())
        return true;
    if (!has_container_magic(bytes)) {
        if (!is_loose_utf8(bytes))
            throw Err(text_not_utf8.text().arg(file_name));
        // The bytes are returned as read, byte order mark included, and parsing is left to the
        // caller.
        text_out = bytes;
        return true;
    }
    // The size is checked before any password is asked, so a truncated container fails at once
    // with its byte count.
    if (bytes.size() < container_header_size)
        throw Err(text_too_small.text().arg(file_name).arg(bytes.size()));

    QString password;
    if (!passwords.password(Password_source::Mode::open, title_open, password))
        return false;
    // Only a wrong password asks again, now with the retry title; any other result ends the loop
    // and the load returns true.
    while (decrypt_container(bytes, password, text_out) == Decrypt_result::wrong_password) {
        if (!passwords.password(Password_source::Mode::retry, title_retry, password))
            return false;
    }
    return true;
}

void write_plain_config_file(const QString& file_name, const QByteArray& text_utf8) {
    // Server passwords and PINs in plain text: readable by the owner only.
    Output_file f(file_name, true);
    // Text mode lets Qt translate line ends on writing, while the protected writer opens in binary
    // so its encrypted bytes pass unchanged.
    open_for_saving(f, file_name, QIODevice::Text);
    write_part(f, file_name, "\xEF\xBB\xBF", 3, text_bom_failed);
    // An empty text leaves a file of just the three mark bytes.
    if (!text_utf8.isEmpty())
        write_part(f, file_name, text_utf8.constData(), text_utf8.size(), text_write_failed);
    commit(f, file_name);
}

void write_protected_config_file(const QString& file_name, const QByteArray& text_utf8,
                                 const QString& password) {
    // A fresh nonce is made for every save, so saving the same text twice under one password gives
    // different bytes.
    const QByteArray bytes = encrypt_container(text_utf8, password, make_nonce());
    Output_file f(file_name, true);
    open_for_saving(f, file_name, {});
    write_part(f, file_name, bytes.constData(), bytes.size(), text_write_failed);
    commit(f, file_name);
}

bool save_config_file(const QString& file_name, const QByteArray& text_utf8, Password_source& passwords) {
    QString password;
    if (!passwords.password(Password_source::Mode::new_password, title_new, password))
        return false;
    // An empty password, not a cancel, is what chooses the plain form.
    if (password.isEmpty())
        write_plain_config_file(file_name, text_utf8);
    else
        write_protected_config_file(file_name, text_utf8, password);
    return true;
}

bool save_config_file_or_report(const QString& file_name, const QByteArray& text_utf8,
                                Password_source& passwords, Question_interface& questions) {
    try {
        return save_config_file(file_name, text_utf8, passwords);
    } catch (const Err& e) {
        questions.error(e.message());
    } catch (const std::exception& e) {
        log_exception(e);
        questions.error(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        log_unexpected(0x1A05);
        questions.error(unexpected_error_text(0x1A05));
    }
    return false;
}
