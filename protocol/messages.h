#pragma once

#include "app/err.h"
#include "app/tr_text.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Message bodies of the server protocol that the server-level code builds or reads,
// the names of the message types and of their fields, and the family of
// protocol-violation texts with which every reader reports a malformed answer.
// All integers on the wire are little-endian.

// Frame layout: 2 bytes payload length, 1 byte type, the payload, 4 bytes CRC-32
// of everything before it.
inline constexpr int frame_header_size = 3;
inline constexpr int frame_crc_size = 4;
inline constexpr int frame_overhead = frame_header_size + frame_crc_size;
// The largest payload a frame built in the client's own buffer can carry
// (the server-login credentials fill it exactly).
inline constexpr int tx_payload_capacity = 98;

enum Msg_type : uint8_t {
    mt_command = 1,
    mt_command_answer = 2,
    mt_auth = 5,
    mt_auth_answer = 6,
    mt_ping = 10,
    mt_ping_answer = 11,
    mt_list_request = 12,
    mt_list = 13,
    mt_link_request = 14,
    mt_link_answer = 15,
    mt_disconnected = 16,
    mt_file = 19,
    mt_file_answer = 20,
    mt_server_auth = 34,
    mt_server_auth_answer = 35,
};

// One frame received from the server, as a handler sees it: it points into the
// client's receive buffer and is valid only while the handler runs.
struct Rx_frame {
    uint8_t type;
    uint16_t length; // payload bytes
    const uint8_t* payload;
};

inline uint16_t get_le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The name of a message type ("команда", ...), translated once and cached;
// nullptr for a code that is not a message type of the protocol.
const Tr_text* message_name(uint8_t type);
// The same as text; a type without a name gives its code in decimal.
QString message_name_text(uint8_t type);

// Names of frame fields used in the violation texts (context "proto").
extern const Tr_text field_message_length; // "длина сообщения"
extern const Tr_text field_device_count;   // "число устройств"
extern const Tr_text field_imei_zero;      // "завершающий ноль IMEI"
extern const Tr_text field_name_zero; // "завершающий ноль пользовательского имени устройства"
extern const Tr_text field_command_id; // "уникальный идентификатор команды"
extern const Tr_text field_result_args_length; // "длина аргументов результата"
extern const Tr_text field_param_id;           // "идентификатор параметра"
extern const Tr_text field_param_length;       // "длина параметра"
extern const Tr_text field_operation_result;   // "результат операции"
extern const Tr_text field_auth_status;        // "статус авторизации"

// Protocol violations by the server. Unless said otherwise `message` is the name
// of the message that arrived. Numbers are shown in decimal.
QString violation_unexpected_answer(const QString& request, uint8_t type, uint16_t length);
QString violation_unexpected_message(uint8_t type, uint16_t length); // type as 0x%02x
QString violation_field_value(const QString& message, const QString& field, qulonglong value,
                              qulonglong expected);
QString violation_field_range(const QString& message, const QString& field, qulonglong value, qulonglong min,
                              qulonglong max);
QString violation_field_mismatch(const QString& message, const QString& field, qulonglong value,
                                 const QString& other_field, qulonglong other_value, qulonglong expected);
QString violation_payload_length(const QString& message, qulonglong length, qulonglong expected);
QString violation_imei(const QString& message);

// Ping answer (type 11): 16 zero bytes, 0xFE, 4 zero bytes.
inline constexpr int ping_answer_length = 21;
void build_ping_answer(uint8_t* payload);

// IMEI field: 15 ASCII decimal digits, most significant first. False when any byte
// is not a digit.
inline constexpr int imei_digits = 15;
bool read_imei(const uint8_t* field, uint64_t& imei);

// Server login (types 34 and 35): step byte, 16-bit step length L, L bytes of data.
inline constexpr uint8_t login_step_start = 0;
inline constexpr uint8_t login_step_salt = 1;
inline constexpr uint8_t login_step_credentials = 2;
inline constexpr uint8_t login_step_result = 3;
inline constexpr int login_salt_size = 8;
inline constexpr int login_name_size = 31;
inline constexpr int login_hash_size = 64;
inline constexpr int login_start_length = 3;
inline constexpr int login_credentials_length = 3 + login_name_size + login_hash_size; // 98
// The fixed prefix of the password hash that every peer of the protocol uses.
extern const char login_hash_prefix[];

// Writes the start step; returns the payload length (3).
int build_login_start(uint8_t* payload);
// Zeroes the 98-byte payload and writes step 2: the login name (at most 31 UTF-8 bytes,
// zero-filled behind) and the 64-byte hash. Returns the payload length, or 0 (nothing
// written) when the name does not fit the field or the hash is not 64 bytes.
int build_login_credentials(uint8_t* payload, const QByteArray& name_utf8, const QByteArray& hash);
// SHA3-512(SHA3-512(UTF-8(prefix + password)) + salt).
QByteArray login_hash(const QString& password, const uint8_t salt[login_salt_size]);

// Device list (type 13): 16-bit count n (0..1000), then n records of 57 bytes.
inline constexpr int list_max_count = 1000;
inline constexpr int list_record_size = 57;
inline constexpr int list_name_size = 40;
inline constexpr int list_max_length = 2 + list_record_size * list_max_count; // 57002

// Checks length and count of a device-list payload: the count when they agree, otherwise the
// violation text.
Err_or<uint16_t> check_device_list(const Rx_frame& frame);
// Reads one 57-byte record. The name is the UTF-8 text of the 40-byte field up to its
// first zero byte (the rest of the field is padding): `name` points into the record,
// `name_size` bytes long. Fails with the violation text.
Err_or<void> read_device_record(const uint8_t* record, uint64_t& imei, const char*& name, uint8_t& name_size);
