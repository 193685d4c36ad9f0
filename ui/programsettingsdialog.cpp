/*
 * Edits the program's operating parameters, the interface language and the trace switch. Each
 * parameter has a check box and a spin box at the same index in boxes and fields, in the order of
 * Op_param and of op_param_table. A box enables its field, and an unchecked box stands for the
 * default value. The constructor fills the widgets from config.params, current_language and
 * trace_enabled. OK runs apply, which writes the values back only when something has changed.
 */
#include "ui/programsettingsdialog.h"
#include "ui_programsettingsdialog.h"

#include "app/err.h"
#include "app/languages.h"
#include "app/log.h"
#include "ui/guarded_call.h"
#include "ui/message_boxes.h"

#include <QIcon>
#include <QPushButton>

namespace {
// Check box tooltips: the parameter's name in «», then what the check box means.
const char* const box_tooltips[op_param_count] = {
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Количество\nодновременных закачек» будет "
        "использоваться то значение, которое\nвведено в расположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1, но "
        "оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Тайм-аут подключения к\nсерверу» будет "
        "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Тайм-аут отключения от\nсервера» будет "
        "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Тайм-аут подключения к\nустройству» будет "
        "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Тайм-аут авторизации на\nустройстве» будет "
        "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Тайм-аут закачки файла на\nустройство» будет "
        "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Тайм-аут запроса параметра\nу устройства» будет "
        "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Тайм-аут передачи команды\nустройству» будет "
        "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Тайм-аут запроса списка\nустройств у сервера» будет "
        "использоваться то значение, которое\nвведено в расположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Тайм-аут передачи ответа\nна ping» будет "
        "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если здесь стоит отметка, для параметра «Задержка восстановления\nсоединения» будет "
        "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
        "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно %1 "
        "миллисекунд, но оно может\nпоменяться в будущих версиях программы."),
};

// Value field tooltips: what the parameter does (the range follows).
const char* const explanations[op_param_count] = {
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Этот параметр задаёт максимальное количество закачек, которые\nпрограмма будет пытаться "
        "выполнять одновременно.\n\nЧем больше это значение, тем быстрее идёт рассылка, но тем\nбольше "
        "нагрузка на компьютер, на сеть и на сервера «zelvo_tq_server».\nОбычно проблемы начинаются, "
        "когда одновременно выполняется\n1 - 2 тысячи закачек."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если с момента передачи от нашей программы к серверу\n«zelvo_tq_server» запроса на "
        "установление соединения TCP прошло\nзаданное этим параметром количество миллисекунд, а "
        "соединение так\nи не установилось, попытка подключения к серверу считается\nнеудачной."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "После того, как программа завершает работу через соединение с\nсервером «zelvo_tq_server», "
        "она начинает процедуру корректного\nзавершения этого соединения. Если эта процедура не "
        "закончилась\nза заданное этим параметром количество миллисекунд, соединение\nразрывается "
        "принудительно."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если с момента передачи на сервер «zelvo_tq_server» первого байта\nкоманды «запрос "
        "подключения к устройству» прошло заданное этим\nпараметром количество миллисекунд, а ответ "
        "на эту команду так и не\nпришёл, попытка считается неудачной."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если с момента передачи на сервер «zelvo_tq_server» первого байта\nкоманды «авторизация» "
        "прошло заданное этим параметром количество\nмиллисекунд, а ответ на эту команду так и не "
        "пришёл, попытка\nсчитается неудачной."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если с момента передачи на сервер «zelvo_tq_server» первого байта\nкоманды «файл целиком от "
        "хоста устройству» прошло заданное этим\nпараметром количество миллисекунд, а ответ на эту "
        "команду так и не\nпришёл, попытка считается неудачной."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если с момента передачи на сервер «zelvo_tq_server» первого байта\nкоманды «считать "
        "параметр» прошло заданное этим параметром\nколичество миллисекунд, а ответ на эту команду так "
        "и не пришёл,\nпопытка считается неудачной."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если с момента передачи на сервер «zelvo_tq_server» первого байта\nкоманды «рестарт "
        "устройства», «сброс к заводским настройкам» или\n«очистить чёрный ящик» прошло заданное этим "
        "параметром количество\nмиллисекунд, а ответ на эту команду так и не пришёл, попытка\nсчитается "
        "неудачной."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если с момента передачи на сервер «zelvo_tq_server» первого байта\nкоманды «запрос списка "
        "устройств у сервера» прошло заданное этим\nпараметром количество миллисекунд, а ответ на эту "
        "команду так и не\nпришёл, попытка считается неудачной."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если передача на сервер «zelvo_tq_server» какой либо команды\nзадержана более чем на заданное "
        "этим параметром количество\nмиллисекунд из-за того, что программа в это время передаёт "
        "серверу\nответ на ping, соединение с сервером считается неисправным и\nразрывается."),
    QT_TRANSLATE_NOOP(
        "ProgramSettingsDialog",
        "Если программе не удаётся установить соединение с сервером\n«zelvo_tq_server», следующая "
        "попытка подключения к этому серверу\nбудет сделана не раньше, чем через заданное этим "
        "параметром\nколичество миллисекунд. После %1 неудачных попыток подряд\nпрограмма перестаёт "
        "подключаться к этому серверу, и все\nустройства, подключенные через него, считаются "
        "недоступными."),
};

// A server is given up after this many failed connections in a row.
constexpr int connection_attempts = 5;
} // namespace

ProgramSettingsDialog::ProgramSettingsDialog(Config& config, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ProgramSettingsDialog)
    , config(config) {
    ui->setupUi(this);
    // The header icon comes from the resources, drawn at 32 by 32.
    ui->headerIcon->setPixmap(QIcon(QStringLiteral(":/images/settings.png")).pixmap(32, 32));
    // Both arrays must list the widgets in Op_param order, the same as op_param_table,
    // box_tooltips and explanations, because every loop pairs them by index.
    boxes = {ui->simultaneously,    ui->connect_timeout,     ui->disconnect_timeout, ui->link_timeout,
             ui->auth_timeout,      ui->upfile_timeout,      ui->getparam_timeout,   ui->cmd_timeout,
             ui->enumerate_timeout, ui->ping_answer_timeout, ui->reconnect_delay};
    fields = {ui->simultaneously_value,      ui->connect_timeout_value, ui->disconnect_timeout_value,
              ui->link_timeout_value,        ui->auth_timeout_value,    ui->upfile_timeout_value,
              ui->getparam_timeout_value,    ui->cmd_timeout_value,     ui->enumerate_timeout_value,
              ui->ping_answer_timeout_value, ui->reconnect_delay_value};
    // OK goes to onAccept instead of accept, so apply decides whether the dialog closes.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ProgramSettingsDialog::onAccept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The tooltips depend only on op_param_table and the tables above, not on the values shown.
    buildTooltips();

    // One item per language, with its flag and its name; the table key is the item's data, which
    // apply reads back.
    for (auto it = language_table().cbegin(); it != language_table().cend(); ++it)
        ui->langCombo->addItem(QIcon(it->flag), it->name, it.key());

    // The fields start disabled and follow their box through toggled. Checking a box below emits
    // toggled and enables its field. Leaving a box unchecked emits nothing, so its field stays
    // disabled.
    for (int p = 0; p < op_param_count; ++p) {
        QSpinBox* field = fields[size_t(p)];
        field->setEnabled(false);
        connect(boxes[size_t(p)], &QCheckBox::toggled, field, &QWidget::setEnabled);
    }
    // An index the table does not hold selects nothing and stays as it is on OK.
    ui->langCombo->setCurrentIndex(ui->langCombo->findData(current_language()));
    for (int p = 0; p < op_param_count; ++p) {
        const Op_param_info& info = op_param_table[size_t(p)];
        QSpinBox* field = fields[size_t(p)];
        // The range is set before the value so setValue is not clamped to the spin box's default
        // range of 0 to 99.
        field->setRange(int(info.min), int(info.max));
        boxes[size_t(p)]->setChecked(config.params.given[size_t(p)]);
        // An unchecked parameter shows its default, so checking its box starts from that value;
        // only given parameters show the stored value.
        field->setValue(int(config.params.given[size_t(p)] ? config.params.value[size_t(p)] : info.def));
    }
    // The trace switch is read from the program's current state, not from the configuration.
    ui->traceEnable->setChecked(trace_enabled());
}

ProgramSettingsDialog::~ProgramSettingsDialog() {
    delete ui;
}

void ProgramSettingsDialog::buildTooltips() {
    for (int p = 0; p < op_param_count; ++p) {
        const Op_param_info& info = op_param_table[size_t(p)];
        // The box tooltip names the parameter's default through %1.
        boxes[size_t(p)]->setToolTip(tr(box_tooltips[p]).arg(info.def));
        QString explanation = tr(explanations[p]);
        // Only the reconnect delay's explanation has a %1, which takes the attempts count.
        if (p == p_reconnect_delay)
            explanation = explanation.arg(connection_attempts);
        const QString range =
            p == p_simultaneously
                ? tr("Значение этого параметра должно быть в диапазоне 1...%1,\nзначение по умолчанию равно "
                     "%2.")
                      .arg(QString::number(info.max), QString::number(info.def))
                : tr("Значение этого параметра должно быть в диапазоне %1...%2,\nзначение по умолчанию равно "
                     "%3.")
                      .arg(QString::number(info.min), QString::number(info.max), QString::number(info.def));
        // The field's tooltip is the explanation, a blank line, then the range and the default.
        fields[size_t(p)]->setToolTip(explanation + QLatin1String("\n\n") + range);
    }
    // The trace tooltip takes the log file's name as %1.
    ui->traceEnable->setToolTip(
        tr("Если вы установите эту опцию, вся информация, передаваемая на\nсервера и принимаемая от них, "
           "будет "
           "записываться в файл журнала\n«%1».\n\nВнимание! По записанной информации можно вычислить "
           "PIN-коды\n"
           "устройств, поэтому не передавайте такой файл журнала посторонним\nи удалите его, когда он станет "
           "не "
           "нужен.\n\nЭта опция не записывается в файл конфигурации и не попадает в\nтекстовое представление "
           "конфигурации; после перезапуска программы\nона выключена.")
            .arg(QStringLiteral("zelvo_tq_upload.log")));
    ui->buttonBox->button(QDialogButtonBox::Cancel)
        ->setToolTip(
            tr("Если вы нажмёте эту кнопку, окно для редактирования параметров\nбудет закрыто. Все "
               "перечисленные в этом окне параметры конфигурации\nсохранят те значения, которые они имели "
               "до момента открытия окна\n(если вы изменили значения каких-либо параметров, изменения "
               "будут\nпотеряны без предупреждения)."));
    ui->restoreDefaultsButton->setToolTip(tr(
        "Если вы нажмёте эту кнопку, у всех параметров будут сняты отметки,\nв поля ввода будут подставлены "
        "значения по умолчанию, а трассировка\nбудет выключена. Язык не меняется.\n\nИзменения вступят в "
        "силу "
        "только после нажатия кнопки «OK»."));
}

// Resets the widgets only; the configuration, language and trace are touched only when OK is
// pressed. The language combo is left as it is.
void ProgramSettingsDialog::on_restoreDefaultsButton_clicked() {
    for (int p = 0; p < op_param_count; ++p) {
        // Unchecking a box disables its field through the toggled connection.
        boxes[size_t(p)]->setChecked(false);
        fields[size_t(p)]->setValue(int(op_param_table[size_t(p)].def));
    }
    ui->traceEnable->setChecked(false);
}

void ProgramSettingsDialog::onAccept() {
    // apply runs through guarded_call, which receives the dialog, a code and an exception kind.
    guarded_call(this, 0x0819, Other_exception::unexpected, [this] { apply(); });
}

void ProgramSettingsDialog::apply() {
    const QVariant langData = ui->langCombo->currentData();
    // With no current item, the data is invalid and the current language is kept.
    const int language = langData.isValid() ? langData.toInt() : current_language();
    Op_params params;
    for (int p = 0; p < op_param_count; ++p) {
        const bool given = boxes[size_t(p)]->isChecked();
        // An unchecked parameter is stored with value 0 whatever its field shows, so the
        // comparison below finds two unchecked entries equal.
        params.set(Op_param(p), given, given ? uint32_t(fields[size_t(p)]->value()) : 0);
    }
    const bool trace = ui->traceEnable->isChecked();

    // When the language and every parameter match, only the trace can differ. A flipped trace box
    // takes the first branch; with nothing flipped at all, the message appears and the dialog
    // stays open.
    if (language == current_language() && params.value == config.params.value &&
        params.given == config.params.given) {
        if (trace != trace_enabled()) {
            // The configuration text stays as it is: the trace switch is not part of it.
            set_trace_enabled(trace);
            // The dialog ends as rejected, because the configuration has not been edited.
            reject();
            return;
        }
        error_box(
            tr("Ничего не изменилось.\nЕсли вы не хотите ничего менять, закройте диалог кнопкой «Отмена»."),
            this);
        return;
    }
    // The language goes first, then the parameters replace config.params as a whole and the trace
    // is set; accept ends the dialog as accepted.
    set_current_language(language);
    config.params = params;
    set_trace_enabled(trace);
    accept();
}
