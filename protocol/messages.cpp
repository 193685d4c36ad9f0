/*
 * Builds the message bodies that the client sends at the server level and checks those it reads:
 * the ping answer, the two steps of the server login with their password hash, and the device-list
 * count and records. The message type codes map to translated names, and the field names are
 * exported so readers in other files can name them in errors. Each reader that rejects a payload
 * returns one of the violation texts below, formatted through a QString template whose
 * placeholders the matching violation_ function fills. Every field is little-endian and has a
 * fixed offset, as the constants in the header give.
 */
#include "protocol/messages.h"

#include <QCryptographicHash>

#include <cstring>

namespace {

// One translated name for each message type; message_name returns their addresses.
const Tr_text name_command{"proto", QT_TRANSLATE_NOOP("proto", "команда")};
const Tr_text name_command_answer{"proto", QT_TRANSLATE_NOOP("proto", "ответ на команду")};
const Tr_text name_auth{"proto", QT_TRANSLATE_NOOP("proto", "авторизация")};
const Tr_text name_auth_answer{"proto", QT_TRANSLATE_NOOP("proto", "ответ на авторизацию")};
const Tr_text name_ping{"proto", QT_TRANSLATE_NOOP("proto", "пинг от сервера клиенту")};
const Tr_text name_ping_answer{"proto", QT_TRANSLATE_NOOP("proto", "ответ клиента на пинг")};
const Tr_text name_list_request{"proto", QT_TRANSLATE_NOOP("proto", "запрос списка устройств у сервера")};
const Tr_text name_list{"proto", QT_TRANSLATE_NOOP("proto", "список устройств от сервера клиенту")};
const Tr_text name_link_request{"proto", QT_TRANSLATE_NOOP("proto", "запрос подключения к устройству")};
const Tr_text name_link_answer{"proto", QT_TRANSLATE_NOOP("proto", "ответ на запрос подключения")};
const Tr_text name_disconnected{
    "proto", QT_TRANSLATE_NOOP("proto", "уведомление об отключении устройства или конфигуратора")};
const Tr_text name_file{"proto", QT_TRANSLATE_NOOP("proto", "файл целиком от хоста устройству")};
const Tr_text name_file_answer{"proto", QT_TRANSLATE_NOOP("proto", "ответ на файл целиком")};
const Tr_text name_server_auth{"proto", QT_TRANSLATE_NOOP("proto", "запрос при авторизации на сервере")};
const Tr_text name_server_auth_answer{"proto", QT_TRANSLATE_NOOP("proto", "ответ на авторизацию на сервере")};

// Templates of the violation texts; each is filled by the violation_ function of the same shape
// below.
const Tr_text text_unexpected_answer{
    "proto", QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: в ответ на посланное нами сообщение "
                                        "«%1» от сервера пришло сообщение с типом %2 и длиной полезной "
                                        "нагрузки %3.")};
const Tr_text text_unexpected_message{
    "proto", QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: от сервера пришло неожиданное "
                                        "сообщение с типом 0x%1 и длиной полезной нагрузки %2.")};
const Tr_text text_field_value{
    "proto", QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: в пришедшем от сервера сообщении "
                                        "«%1» поле «%2» содержит значение %3, а должно быть %4.")};
const Tr_text text_field_range{
    "proto", QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: в пришедшем от сервера сообщении "
                                        "«%1» поле «%2» содержит значение %3, а должно быть в диапазоне "
                                        "%4...%5.")};
const Tr_text text_field_mismatch{
    "proto", QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: в пришедшем от сервера сообщении "
                                        "«%1» поле «%2» содержит значение %3, что не стыкуется с тем, что "
                                        "поле «%4» содержит значение %5 (следовательно, поле «%2» должно "
                                        "содержать значение %6).")};
const Tr_text text_payload_length{
    "proto", QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: в пришедшем от сервера сообщении "
                                        "«%1» поле «полезная нагрузка сообщения» имеет неправильную "
                                        "длину: %2 байтов (а должно быть %3).")};
const Tr_text text_imei{"proto",
                        QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: в пришедшем от сервера "
                                                   "сообщении «%1» содержимое поля «IMEI» не является "
                                                   "%2-значным десятичным числом.")};

// Every number in a violation text is shown in decimal, apart from the type in
// violation_unexpected_message.
QString num(qulonglong v) {
    return QString::number(v);
}

} // namespace

// Field names used by the readers of this file and others in the texts given to the violation_
// functions.
const Tr_text field_message_length{"proto", QT_TRANSLATE_NOOP("proto", "длина сообщения")};
const Tr_text field_device_count{"proto", QT_TRANSLATE_NOOP("proto", "число устройств")};
const Tr_text field_imei_zero{"proto", QT_TRANSLATE_NOOP("proto", "завершающий ноль IMEI")};
const Tr_text field_name_zero{
    "proto", QT_TRANSLATE_NOOP("proto", "завершающий ноль пользовательского имени устройства")};
const Tr_text field_command_id{"proto", QT_TRANSLATE_NOOP("proto", "уникальный идентификатор команды")};
const Tr_text field_result_args_length{"proto", QT_TRANSLATE_NOOP("proto", "длина аргументов результата")};
const Tr_text field_param_id{"proto", QT_TRANSLATE_NOOP("proto", "идентификатор параметра")};
const Tr_text field_param_length{"proto", QT_TRANSLATE_NOOP("proto", "длина параметра")};
const Tr_text field_operation_result{"proto", QT_TRANSLATE_NOOP("proto", "результат операции")};
const Tr_text field_auth_status{"proto", QT_TRANSLATE_NOOP("proto", "статус авторизации")};

const char login_hash_prefix[] = "Kq4Wz71bTe";

// Returns a pointer to one of the static names above, so callers may keep it. Any code that is not
// listed, for example 3, gives nullptr.
const Tr_text* message_name(uint8_t type) {
    switch (type) {
    case mt_command:
        return &name_command;
    case mt_command_answer:
        return &name_command_answer;
    case mt_auth:
        return &name_auth;
    case mt_auth_answer:
        return &name_auth_answer;
    case mt_ping:
        return &name_ping;
    case mt_ping_answer:
        return &name_ping_answer;
    case mt_list_request:
        return &name_list_request;
    case mt_list:
        return &name_list;
    case mt_link_request:
        return &name_link_request;
    case mt_link_answer:
        return &name_link_answer;
    case mt_disconnected:
        return &name_disconnected;
    case mt_file:
        return &name_file;
    case mt_file_answer:
        return &name_file_answer;
    case mt_server_auth:
        return &name_server_auth;
    case mt_server_auth_answer:
        return &name_server_auth_answer;
    }
    return nullptr;
}

QString message_name_text(uint8_t type) {
    const Tr_text* n = message_name(type);
    // A code without a name is shown as its number; for example type 3 gives "3".
    return n ? n->text() : QString::number(type);
}

QString violation_unexpected_answer(const QString& request, uint8_t type, uint16_t length) {
    return text_unexpected_answer.text().arg(request, num(type), num(length));
}

QString violation_unexpected_message(uint8_t type, uint16_t length) {
    // The type is shown in hex padded to two digits; for example type 7 gives "07" after the 0x of
    // the template.
    return text_unexpected_message.text().arg(QStringLiteral("%1").arg(type, 2, 16, QLatin1Char('0')),
                                              num(length));
}

QString violation_field_value(const QString& message, const QString& field, qulonglong value,
                              qulonglong expected) {
    return text_field_value.text().arg(message, field, num(value), num(expected));
}

QString violation_field_range(const QString& message, const QString& field, qulonglong value, qulonglong min,
                              qulonglong max) {
    return text_field_range.text().arg(message, field, num(value), num(min), num(max));
}

QString violation_field_mismatch(const QString& message, const QString& field, qulonglong value,
                                 const QString& other_field, qulonglong other_value, qulonglong expected) {
    return text_field_mismatch.text().arg(message, field, num(value), other_field, num(other_value),
                                          num(expected));
}

QString violation_payload_length(const QString& message, qulonglong length, qulonglong expected) {
    return text_payload_length.text().arg(message, num(length), num(expected));
}

QString violation_imei(const QString& message) {
    // The expected digit count comes from imei_digits (15), so the text follows that constant.
    return text_imei.text().arg(message, num(imei_digits));
}

void build_ping_answer(uint8_t* payload) {
    // The whole payload is zeroed first, so the caller's buffer must hold ping_answer_length (21)
    // bytes.
    std::memset(payload, 0, ping_answer_length);
    payload[16] = 0xFE;
}

bool read_imei(const uint8_t* field, uint64_t& imei) {
    // Builds the number digit by digit, most significant first; any byte outside '0'..'9' ends the
    // read with false and leaves imei untouched.
    uint64_t v = 0;
    for (int i = 0; i < imei_digits; ++i) {
        const uint8_t c = field[i];
        if (c < '0' || c > '9')
            return false;
        const uint64_t d = uint64_t(c - '0');
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    // imei is written only after all 15 digits were accepted.
    imei = v;
    return true;
}

int build_login_start(uint8_t* payload) {
    payload[0] = login_step_start;
    // The start step carries no data, so its step length is 0.
    put_le16(payload + 1, 0);
    return login_start_length;
}

int build_login_credentials(uint8_t* payload, const QByteArray& name_utf8, const QByteArray& hash) {
    // The sizes are checked before anything is written, so on a 0 result the payload is left as it
    // was.
    if (name_utf8.size() > login_name_size || hash.size() != login_hash_size)
        return 0;
    // Zeroing the full payload leaves the name field padded with zeros behind a name shorter than
    // 31 bytes.
    std::memset(payload, 0, tx_payload_capacity);
    payload[0] = login_step_credentials;
    // The step length is 31 + 64 = 95, the size of the two fields that follow.
    put_le16(payload + 1, uint16_t(login_name_size + login_hash_size));
    std::memcpy(payload + 3, name_utf8.constData(), size_t(name_utf8.size()));
    // The hash starts right after the fixed-size name field, at offset 3 + 31 = 34.
    std::memcpy(payload + 3 + login_name_size, hash.constData(), login_hash_size);
    return login_credentials_length;
}

QByteArray login_hash(const QString& password, const uint8_t salt[login_salt_size]) {
    // The fixed prefix goes in front of the password, and the two are hashed as UTF-8.
    QByteArray input = (QLatin1String(login_hash_prefix) + password).toUtf8();
    QByteArray h1 = QCryptographicHash::hash(input, QCryptographicHash::Sha3_512);
    // Overwrites the UTF-8 copy of the password once the first hash is taken.
    std::memset(input.data(), 0, size_t(input.size()));
    QCryptographicHash h2(QCryptographicHash::Sha3_512);
    h2.addData(h1);
    // The 8 salt bytes are hashed as raw bytes right after the 64-byte first hash.
    h2.addData(QByteArray::fromRawData(reinterpret_cast<const char*>(salt), login_salt_size));
    // Overwrites the first hash once it has been fed to the second.
    std::memset(h1.data(), 0, size_t(h1.size()));
    return h2.result();
}

Err_or<uint16_t> check_device_list(const Rx_frame& frame) {
    const QString list = name_list.text();
    // The length is checked before get_le16 reads the two count bytes, so a shorter payload is
    // never read past its end.
    if (frame.length < 2)
        return Err_or<uint16_t>::failure(
            violation_field_range(list, field_message_length, frame.length, 2, list_max_length));
    const uint16_t n = get_le16(frame.payload);
    if (n > list_max_count)
        return Err_or<uint16_t>::failure(
            violation_field_range(list, field_device_count, n, 0, list_max_count));
    // Computed in qulonglong so the product cannot overflow; for example n = 3 gives 2 + 57 * 3 =
    // 173 bytes.
    const qulonglong expected = 2 + qulonglong(list_record_size) * n;
    if (frame.length != expected)
        return Err_or<uint16_t>::failure(violation_field_mismatch(list, field_message_length, frame.length,
                                                                  field_device_count, n, expected));
    // On success the count lets the caller step through the records, each 57 bytes, starting at
    // payload + 2.
    return n;
}

Err_or<void> read_device_record(const uint8_t* record, uint64_t& imei, const char*& name,
                                uint8_t& name_size) {
    // A record holds the IMEI digits at bytes 0 to 14, a zero at 15, the name at 16 to 55 and a
    // zero at 56.
    if (!read_imei(record, imei))
        return Err_or<void>::failure(violation_imei(name_list.text()));
    name = reinterpret_cast<const char*>(record + 16);
    // strnlen stops at 40 bytes, so name_size never runs past the name field and fits in uint8_t.
    name_size = uint8_t(strnlen(name, list_name_size));
    // imei, name and name_size are already written when a zero check fails, so callers must rely
    // only on the result.
    if (record[15] != 0)
        return Err_or<void>::failure(violation_field_value(name_list.text(), field_imei_zero, record[15], 0));
    if (record[56] != 0)
        return Err_or<void>::failure(violation_field_value(name_list.text(), field_name_zero, record[56], 0));
    return {};
}
