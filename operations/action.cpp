/*
 * Defines the actions a campaign can run on devices: three kinds of upload that share a
 * checksummed Upload_buffer, a command identified by a one-byte code, and the gathering of a
 * parameter list. The base Action stores the kind together with translatable texts for the cancel
 * button, its question and the completion messages. Derived constructors choose the kind and the
 * texts, and the as_* accessors downcast after checking that kind. first_step and show_results are
 * virtual hooks that gathering and commands override. Free functions give command names,
 * confirmation texts and the heading shown when a campaign is cancelled.
 */
#include "operations/action.h"

#include "app/crc32.h"
#include "app/plural.h"
#include "config/config.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Each Tr_pair holds a translation context and two strings; QT_TRANSLATE_NOOP only marks them for
// extraction and returns them unchanged, so they must be translated later in that context.
const Tr_pair firmware_button{
    "upload_firmware", QT_TRANSLATE_NOOP("upload_firmware", "Прервать закачку"),
    QT_TRANSLATE_NOOP(
        "upload_firmware",
        "Если вы нажмёте эту кнопку, закачка прошивки будет прервана. На\nвсех устройствах, которые "
        "будут успешно прошиты к моменту\nпрерывания закачки, останется новая прошивка, на всех "
        "остальных -\nстарая.")};
// The question pairs are passed as cancel_question; gathering has none and passes nullptr.
const Tr_pair firmware_question{
    "upload_firmware",
    QT_TRANSLATE_NOOP(
        "upload_firmware",
        "Если закачка будет прервана, на всех устройствах, закачка на которые не была завершена к "
        "моменту нажатия кнопки «Да», останется старая прошивка.\n\nВы уверены, что хотите прервать "
        "закачку?"),
    QT_TRANSLATE_NOOP(
        "upload_firmware",
        "Если вы нажмёте эту кнопку, закачка не будет прервана (всё\nбудет так, как если бы вы не "
        "нажимали кнопку «Прервать закачку»).")};

const Tr_pair settings_button{
    "upload_settings", QT_TRANSLATE_NOOP("upload_settings", "Прервать закачку"),
    QT_TRANSLATE_NOOP(
        "upload_settings",
        "Если вы нажмёте эту кнопку, закачка файла настроек будет прервана.\nНа всех устройствах, на "
        "которые этот файл будет полностью закачан\nк моменту прерывания закачки, останутся новые "
        "настройки, на всех\nостальных - старые.")};
const Tr_pair settings_question{
    "upload_settings",
    QT_TRANSLATE_NOOP(
        "upload_settings",
        "Если закачка будет прервана, на всех устройствах, закачка на которые не была завершена к "
        "моменту нажатия кнопки «Да», останутся старые настройки.\n\nВы уверены, что хотите прервать "
        "закачку?"),
    QT_TRANSLATE_NOOP(
        "upload_settings",
        "Если вы нажмёте эту кнопку, закачка не будет прервана (всё\nбудет так, как если бы вы не "
        "нажимали кнопку «Прервать закачку»).")};

const Tr_pair other_button{
    "upload_other", QT_TRANSLATE_NOOP("upload_other", "Прервать закачку"),
    QT_TRANSLATE_NOOP(
        "upload_other",
        "Если вы нажмёте эту кнопку, закачка файла будет прервана. На всех\nустройствах, для которых "
        "закачка файла будет успешно завершена к\nмоменту прерывания закачки, останется новый файл, "
        "на всех остальных\n- старый.")};
const Tr_pair other_question{
    "upload_other",
    QT_TRANSLATE_NOOP(
        "upload_other",
        "Если закачка файла будет прервана, на всех устройствах, закачка на которые не была "
        "завершена к моменту нажатия кнопки «Да», останется старый файл.\n\nВы уверены, что хотите "
        "прервать закачку?"),
    QT_TRANSLATE_NOOP(
        "upload_other",
        "Если вы нажмёте эту кнопку, закачка не будет прервана (всё\nбудет так, как если бы вы не "
        "нажимали кнопку «Прервать закачку»).")};

const Tr_pair cmd_button{
    "cmd", QT_TRANSLATE_NOOP("cmd", "Прервать передачу команд"),
    QT_TRANSLATE_NOOP(
        "cmd", "Если вы нажмёте эту кнопку, передача устройствам выбранной команды\nбудет прервана. Те "
               "устройства, на которые мы к моменту прерывания\nещё не успели передать команду, останутся "
               "нетронутыми. Те, на\nкоторые успели, выполнят команду в полном объёме.")};
const Tr_pair cmd_question{
    "cmd",
    QT_TRANSLATE_NOOP("cmd",
                      "Если передача команд будет прервана, устройства, на которые команда ещё не "
                      "передана к моменту нажатия кнопки «Да», останутся нетронутыми; те, на которые "
                      "она передана, выполнят её.\n\nВы уверены, что хотите прервать передачу команд?"),
    QT_TRANSLATE_NOOP("cmd", "Если вы нажмёте эту кнопку, передача команд не будет прервана (всё\nбудет так, "
                             "как если бы вы не нажимали кнопку «Прервать передачу команд»).")};
const Tr_text cmd_all_ok{"cmd", QT_TRANSLATE_NOOP("cmd", "Команда успешно передана всем устройствам.")};
// Three plural forms separated by '|', handed with the number of successful devices to plural_text
// in Action_cmd::show_results.
const Tr_text cmd_some_ok{"cmd",
                          QT_TRANSLATE_NOOP("cmd", "Команда успешно передана на %n устройство.|Команда "
                                                   "успешно передана на %n устройства.|Команда успешно "
                                                   "передана на %n устройств.")};

const Tr_pair gather_button{
    "gather", QT_TRANSLATE_NOOP("gather", "Прервать сбор информации"),
    QT_TRANSLATE_NOOP(
        "gather",
        "Если вы нажмёте эту кнопку, сбор информации будет прерван. Для тех\nустройств, для которых к "
        "моменту прерывания будет получена вся\nтребуемая информация, эта информация будет "
        "отображена, для\nостальных будет отображено сообщение об ошибке.")};

} // namespace

// The CRC is recomputed from the stored bytes on every set, so crc always describes bytes; taking
// data by value lets callers move a buffer in.
void Upload_buffer::set(QByteArray data) {
    bytes = std::move(data);
    crc = crc32(bytes.constData(), size_t(bytes.size()));
}

// Resets both members together, keeping crc paired with the now empty bytes.
void Upload_buffer::clear() {
    bytes.clear();
    crc = 0;
}

// cancel_question, all_ok and some_ok are pointers, so what they point at must outlive the action;
// the namespace-scope constants here do. Uploads and gathering pass fewer arguments and rely on
// default arguments for the rest.
Action::Action(Campaign_kind kind, const Tr_pair& cancel_button_, const Tr_pair* cancel_question_,
               const Tr_text* all_ok_, const Tr_text* some_ok_)
    : cancel_button(cancel_button_)
    , cancel_question(cancel_question_)
    , all_ok(all_ok_)
    , some_ok(some_ok_)
    , kind_(kind) {}

Action::~Action() = default;

// A command looks up its operation by its code; every other kind passes 0 to find_operation.
const Operation* Action::operation() const {
    const Action_cmd* cmd = as_command();
    return find_operation(kind_, cmd ? uint8_t(cmd->code) : 0);
}

// The static_cast relies on kind_: in this file only Action_cmd is built with
// Campaign_kind::command, just as only Action_gather uses collect and only the upload classes use
// the upload kinds.
const Action_cmd* Action::as_command() const {
    return kind_ == Campaign_kind::command ? static_cast<const Action_cmd*>(this) : nullptr;
}

const Action_gather* Action::as_collection() const {
    return kind_ == Campaign_kind::collect ? static_cast<const Action_gather*>(this) : nullptr;
}

const Action_upload* Action::as_upload() const {
    return is_upload_kind(kind_) ? static_cast<const Action_upload*>(this) : nullptr;
}

// The base ignores both arguments and answers from the kind alone.
First_step Action::first_step(Collected_values&, uint32_t&) const {
    return first_step_of(kind_);
}

// An empty heading; only the counts and the failed list are passed on.
void Action::show_results(Result_presenter& presenter, int succeeded, Config* failed) const {
    presenter.show_complete(QString(), succeeded, failed);
}

// Accepts comma-separated decimal codes from 0 to 255 with spaces around them, e.g. " 1, 5,255"
// sets bits 1, 5 and 255; a repeated code is harmless. An empty or bad part, an empty text or a
// trailing comma included, returns false.
bool Upload_check::parse_models(const QString& text, std::bitset<256>& out) {
    std::bitset<256> models;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& part : parts) {
        bool ok = false;
        const uint code = part.trimmed().toUInt(&ok);
        if (!ok || code > 255)
            return false;
        models.set(code);
    }
    // Assigned only after every part parsed, so on failure out keeps its old bits.
    out = models;
    return true;
}

Action_upload::Action_upload(Campaign_kind kind, const Upload_buffer& buffer_, const Tr_pair& button,
                             const Tr_pair& question)
    : Action(kind, button, &question)
    , buffer(buffer_) {}

Action_upload_firmware::Action_upload_firmware(const Upload_buffer& b)
    : Action_upload(Campaign_kind::upload_firmware, b, firmware_button, firmware_question) {}

Action_upload_settings::Action_upload_settings(const Upload_buffer& b)
    : Action_upload(Campaign_kind::upload_settings, b, settings_button, settings_question) {}

Action_upload_other::Action_upload_other(const Upload_buffer& b)
    : Action_upload(Campaign_kind::upload_other, b, other_button, other_question) {}

// Only commands pass both completion texts, which is why show_results below can dereference all_ok
// and some_ok.
Action_cmd::Action_cmd(uint8_t code_, const QString& name_)
    : Action(Campaign_kind::command, cmd_button, &cmd_question, &cmd_all_ok, &cmd_some_ok)
    , code(code_)
    , name(name_) {}

// A non-null failed means some devices failed, and the plural form then counts the successes, e.g.
// succeeded 3 puts 3 into the some_ok text; otherwise the all-devices message is shown.
void Action_cmd::show_results(Result_presenter& presenter, int succeeded, Config* failed) const {
    presenter.show_complete(failed ? plural_text(*some_ok, succeeded) : all_ok->text(), succeeded, failed);
}

// When find_operation has no entry for the code, the read-parameter text is the next choice, and
// after that the code as a decimal number, e.g. "17".
QString command_name(uint8_t code) {
    if (const Operation* op = find_operation(Campaign_kind::command, code))
        return QCoreApplication::translate("proto", op->name);
    if (code == cmd_read_param)
        return QCoreApplication::translate("proto", "считать параметр");
    return QString::number(code);
}

// An empty QString when the code is unknown or its operation has no confirmation text.
QString command_confirmation(uint8_t code) {
    const Operation* op = find_operation(Campaign_kind::command, code);
    return op && op->confirmation ? QCoreApplication::translate("ActionsForm", op->confirmation) : QString();
}

Action_gather::Action_gather(const Param_list& params_)
    : Action(Campaign_kind::collect, gather_button, nullptr)
    , params(params_) {}

// Resets the index and the collected values, then takes the first step of the collect kind from
// the base.
First_step Action_gather::first_step(Collected_values& values, uint32_t& param_index) const {
    param_index = 0;
    values.clear();
    values.reserve(int(params.size()) * 16); // one block for the values that come
    return Action::first_step(values, param_index);
}

// The success count is not used: gathering shows the parameter list with the failures instead.
void Action_gather::show_results(Result_presenter& presenter, int, Config* failed) const {
    presenter.show_collected(params, failed);
}

// total is handed to plural_text to choose the form for %n, and .arg(done) then fills %1; e.g.
// done 3 of total 10 puts 3 into %1.
QString cancelled_heading(const Action& action, int done, int total) {
    if (action.kind() == Campaign_kind::collect)
        return plural_text(QCoreApplication::translate(
                               "engine", "Сбор информации прерван: обработано %1 из %n устройства|Сбор "
                                         "информации прерван: обработано %1 из %n устройств|Сбор информации "
                                         "прерван: обработано %1 из %n устройств"),
                           total)
            .arg(done);
    // Every kind other than collect, uploads and commands alike, gets this mailing wording.
    return plural_text(QCoreApplication::translate(
                           "engine", "Рассылка прервана: обработано %1 из %n устройства|Рассылка прервана: "
                                     "обработано %1 из %n устройств|Рассылка прервана: обработано %1 из %n "
                                     "устройств"),
                       total)
        .arg(done);
}
