#pragma once

#include <QtGlobal>

#include <cstdint>

class QString;

// What a campaign does to every device; the command code tells the commands apart.
enum class Campaign_kind : uint8_t { command, collect, upload_firmware, upload_settings, upload_other };

// The first request a connection block sends once a device has accepted its PIN.
enum class First_step { send_file_header, send_command, send_read_param };

// Command codes (the server's "command code" field).
inline constexpr uint8_t cmd_restart = 1;
inline constexpr uint8_t cmd_read_param = 3; // how a collection reads each sensor, not an operation
inline constexpr uint8_t cmd_factory_reset = 5;
inline constexpr uint8_t cmd_clear_black_box = 6;
inline constexpr uint8_t cmd_gnss_cold_start = 59;

// One operation the programs run over a fleet. The command line finds its operation here by
// key, the journal writes and reads its key here, a command's name, an upload's name on the
// device and the question before a command that cannot be undone come from here. A new
// command is one more row (and its button, and its word in the help, the manual and the bash
// completion); a new kind also needs its Action class and its case in Campaign::make_action().
struct Operation {
    Campaign_kind kind;
    uint8_t code;            // the command code of a command; 0 for the others
    const char* cli_key;     // zelvo_tq_cli run <key> (and preflight --operation for uploads)
    const char* journal_key; // a journal's "operation": journals already written must still read
    const char* name;        // the name shown (context "proto"); null: the operation shows none
    const char* device_file; // an upload's file name on the device; null: typed by the user
    First_step first_step;
    // Asked before a command that cannot be undone, and the tooltip of its "Да" (context
    // "ActionsForm"); null: it starts without a question.
    const char* confirmation;
    const char* confirmation_yes;
};

// The questions of the commands that cannot be undone, and the tooltips of their "Да".
namespace operation_texts {
inline constexpr const char* clear_black_box_question = QT_TRANSLATE_NOOP(
    "ActionsForm",
    "Вы уверены, что хотите очистить «чёрные ящики» всех устройств?\n\nОсторожно! В результате "
    "исполнения этой команды будет потеряна та информация о произошедших на устройствах событиях, "
    "которую эти устройства ещё не успели передать на сервер.");
inline constexpr const char* clear_black_box_yes =
    QT_TRANSLATE_NOOP("ActionsForm", "Если вы нажмёте эту кнопку, всем устройствам, входящим в текущую\n"
                                     "конфигурацию, будет дана команда на очистку «чёрного ящика».\n\n"
                                     "Осторожно! В результате исполнения этой команды будет потеряна та\n"
                                     "информация о произошедших на устройствах событиях, которую эти\n"
                                     "устройства ещё не успели передать на сервер.");
inline constexpr const char* factory_reset_question = QT_TRANSLATE_NOOP(
    "ActionsForm",
    "Вы уверены, что хотите сбросить конфигурацию всех входящих в текущую конфигурацию устройств к "
    "заводским настройкам?\n\nОсторожно!!! В результате исполнения этой команды будет потеряны "
    "результаты конфигурирования устройств, если такое конфигурирование производилось. Если для "
    "доступа к устройствам использовался сервер, отличающийся от сервера по умолчанию, эти устройства "
    "будут переключены на сервер по умолчанию. Если этот сервер неработоспособен, или если у вас нет к "
    "нему доступа, управление устройствами через сеть станет невозможным, и вам придётся "
    "восстанавливать работоспособность устройств с помощью SMS, или даже ездить и настраивать "
    "устройства через USB.");
inline constexpr const char* factory_reset_yes =
    QT_TRANSLATE_NOOP("ActionsForm", "Если вы нажмёте эту кнопку, всем устройствам, входящим в текущую\n"
                                     "конфигурацию, будет дана команда на сброс к заводским настройкам.\n\n"
                                     "Осторожно!!! В результате исполнения этой команды будут потеряны\n"
                                     "результаты конфигурирования устройств, если такое конфигурирование\n"
                                     "производилось. Если для доступа к устройствам использовался сервер,\n"
                                     "отличающийся от сервера по умолчанию, эти устройства будут\n"
                                     "переключены на сервер по умолчанию. Если этот сервер\n"
                                     "неработоспособен, или если у вас нет к нему доступа, управление\n"
                                     "устройствами через сеть станет невозможным, и вам придётся\n"
                                     "восстанавливать работоспособность устройств с помощью SMS, или даже\n"
                                     "ездить и настраивать устройства через USB.\n\n"
                                     "Может быть, вместо сброса к заводским настройкам вы лучше\n"
                                     "закачаете на все устройства желаемый файл конфигурации (из главного\n"
                                     "окна программы)?");
} // namespace operation_texts

// clang-format off
inline constexpr Operation operation_table[] = {
//   kind                          code                 command line       journal
//     name shown
//     device file  first step                     question, its "Да" tooltip
    {Campaign_kind::command,         cmd_restart,         "restart",         "restart",
       QT_TRANSLATE_NOOP("proto", "рестарт устройства"),
       nullptr,     First_step::send_command,      nullptr, nullptr},
    {Campaign_kind::command,         cmd_gnss_cold_start, "gnss-cold-start", "gnss-cold-start",
       QT_TRANSLATE_NOOP("proto", "холодный старт GNSS-приёмника"),
       nullptr,     First_step::send_command,      nullptr, nullptr},
    {Campaign_kind::command,         cmd_clear_black_box, "clear-black-box", "clear-black-box",
       QT_TRANSLATE_NOOP("proto", "очистить 'чёрный ящик'"),
       nullptr,     First_step::send_command,
       operation_texts::clear_black_box_question, operation_texts::clear_black_box_yes},
    {Campaign_kind::command,         cmd_factory_reset,   "factory-reset",   "factory-reset",
       QT_TRANSLATE_NOOP("proto", "сброс к заводским настройкам"),
       nullptr,     First_step::send_command,
       operation_texts::factory_reset_question, operation_texts::factory_reset_yes},
    {Campaign_kind::collect,         0,                   "collect",         "collect",
       nullptr,
       nullptr,     First_step::send_read_param,   nullptr, nullptr},
    {Campaign_kind::upload_firmware, 0,                   "upload-firmware", "upload-firmware",
       nullptr,
       "FIRMWARE",  First_step::send_file_header,  nullptr, nullptr},
    {Campaign_kind::upload_settings, 0,                   "upload-settings", "upload-settings",
       nullptr,
       "SETTINGS",  First_step::send_file_header,  nullptr, nullptr},
    {Campaign_kind::upload_other,    0,                   "upload",          "upload",
       nullptr,
       nullptr,     First_step::send_file_header,  nullptr, nullptr},
};
// clang-format on

// The operation of a kind (of a command: with its code, ignored for the other kinds); null
// for a command code the table does not name.
const Operation* find_operation(Campaign_kind kind, uint8_t code = 0);
// By the key the command line takes, or the one a journal records (exact case); null for a
// key that names no operation.
const Operation* operation_by_cli_key(const QString& key);
const Operation* operation_by_journal_key(const QString& key);

// Every operation of a kind starts the same way.
First_step first_step_of(Campaign_kind kind);
// An upload sends a file to each device; the other kinds send none.
bool is_upload_kind(Campaign_kind kind);
