<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>AboutDialog</name>
    <message>
        <location filename="../ui/aboutdialog.ui" line="+14"/>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../ui/aboutdialog.cpp" line="+8"/>
        <source>13 марта 2023</source>
        <translation>March 13, 2023</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Программа предназначена для массового взаимодействия с устройствами, подключенными к серверу «zelvo_tq_server».</source>
        <translation>The program performs mass operations on devices connected to a “zelvo_tq_server” server.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1, версия %2 (%3), сборка %4 %5</source>
        <translation>%1, version %2 (%3), build %4 %5</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>© %1 %2</source>
        <translation>© %1 %2</translation>
    </message>
</context>
<context>
    <name>ConfigTextForm</name>
    <message>
        <location filename="../ui/configtextform.ui" line="+14"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>EnterPasswordDialog</name>
    <message>
        <location filename="../ui/enterpassworddialog.ui" line="+14"/>
        <source>Требуется пароль</source>
        <translation>Password required</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Введите пароль чтобы открыть файл:</source>
        <translation>Enter the password to open the file:</translation>
    </message>
    <message>
        <location line="+20"/>
        <location line="+62"/>
        <source>Показать</source>
        <translation>Show</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>Придумайте пароль для файла:</source>
        <translation>Choose a password for the file:</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Введите еще раз:</source>
        <translation>Enter it again:</translation>
    </message>
    <message>
        <location filename="../ui/enterpassworddialog.cpp" line="+24"/>
        <source>Без пароля</source>
        <translation>No password</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Введенные вами пароли не совпадают! Проверьте и повторите попытку</source>
        <translation>The passwords you entered do not match! Check them and try again</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../ui/mainwindow.ui" line="+14"/>
        <source>Zelvo TQ Upload</source>
        <translation>Zelvo TQ Upload</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Рассылка</source>
        <translation>Operations</translation>
    </message>
    <message>
        <location line="+23"/>
        <location filename="../ui/mainwindow.cpp" line="+68"/>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>в файл</source>
        <translation>to a file</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Загрузить</source>
        <translation>Load</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>из файла</source>
        <translation>from a file</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Конфигурация</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>конфигурации</source>
        <translation>of the configuration</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Создать новую</source>
        <translation>New configuration</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.cpp" line="-11"/>
        <source>:/images/Zelvo_logo.png</source>
        <translation>:/images/Zelvo_logo.png</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <location line="+115"/>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Откатить все изменения</source>
        <translation>Discard all changes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Вернуться</source>
        <translation>Go back</translation>
    </message>
</context>
<context>
    <name>ProgramSettingsDialog</name>
    <message>
        <location filename="../ui/programsettingsdialog.ui" line="+14"/>
        <location line="+28"/>
        <location line="+274"/>
        <source>Настройки программы</source>
        <translation>Program settings</translation>
    </message>
    <message>
        <location line="-252"/>
        <source>Настройки конфигурации</source>
        <translation>Configuration settings</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>По умолчанию</source>
        <translation>Default</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Количество одновременных закачек:</source>
        <translation>Number of simultaneous transfers:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Тайм-аут подключения к серверу:</source>
        <translation>Server connection timeout:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Тайм-аут отключения от сервера:</source>
        <translation>Server disconnection timeout:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Тайм-аут подключения к устройству:</source>
        <translation>Device link timeout:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Тайм-аут авторизации на устройстве:</source>
        <translation>Device authorisation timeout:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Тайм-аут закачки файла на устройство:</source>
        <translation>File upload timeout:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Тайм-аут запроса параметра у устройства:</source>
        <translation>Parameter request timeout:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Тайм-аут передачи команды устройству:</source>
        <translation>Device command timeout:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Тайм-аут запроса списка устройств у сервера:</source>
        <translation>Server device list timeout:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Тайм-аут передачи ответа на ping:</source>
        <translation>Ping answer timeout:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Задержка восстановления соединения:</source>
        <translation>Reconnection delay:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Отладка</source>
        <translation>Debugging</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Трассировать обмен в файл журнала</source>
        <translation>Trace the exchange into the log file</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Язык:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Восстановить значения по умолчанию</source>
        <translation>Restore defaults</translation>
    </message>
    <message>
        <location filename="../ui/programsettingsdialog.cpp" line="+15"/>
        <source>Если здесь стоит отметка, для параметра «Количество
одновременных закачек» будет использоваться то значение, которое
введено в расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Number of
simultaneous transfers” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Тайм-аут подключения к
серверу» будет использоваться то значение, которое введено в
расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Server connection
timeout” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Тайм-аут отключения от
сервера» будет использоваться то значение, которое введено в
расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Server disconnection
timeout” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Тайм-аут подключения к
устройству» будет использоваться то значение, которое введено в
расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Device link
timeout” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Тайм-аут авторизации на
устройстве» будет использоваться то значение, которое введено в
расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Device authorisation
timeout” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Тайм-аут закачки файла на
устройство» будет использоваться то значение, которое введено в
расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “File upload
timeout” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Тайм-аут запроса параметра
у устройства» будет использоваться то значение, которое введено в
расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Parameter request
timeout” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Тайм-аут передачи команды
устройству» будет использоваться то значение, которое введено в
расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Device command
timeout” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Тайм-аут запроса списка
устройств у сервера» будет использоваться то значение, которое
введено в расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Server device list
timeout” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Тайм-аут передачи ответа
на ping» будет использоваться то значение, которое введено в
расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Ping answer
timeout” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если здесь стоит отметка, для параметра «Задержка восстановления
соединения» будет использоваться то значение, которое введено в
расположенное правее поле ввода.

Если отметки нет, будет использоваться значение по умолчанию.
Сейчас это значение равно %1 миллисекунд, но оно может
поменяться в будущих версиях программы.</source>
        <translation>If this box is checked, the parameter “Reconnection
delay” takes the value typed
into the field to the right.

If it is not checked, the default value is used. At present
the default is %1 milliseconds, but it may change
in future versions of the program.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Этот параметр задаёт максимальное количество закачек, которые
программа будет пытаться выполнять одновременно.

Чем больше это значение, тем быстрее идёт рассылка, но тем
больше нагрузка на компьютер, на сеть и на сервера «zelvo_tq_server».
Обычно проблемы начинаются, когда одновременно выполняется
1 - 2 тысячи закачек.</source>
        <translation>This parameter sets the largest number of transfers that the
program tries to run at the same time.

The larger the value, the faster an operation runs, but the
heavier the load on the computer, the network and the
“zelvo_tq_server” servers. Problems usually start at
1 - 2 thousand simultaneous transfers.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если с момента передачи от нашей программы к серверу
«zelvo_tq_server» запроса на установление соединения TCP прошло
заданное этим параметром количество миллисекунд, а соединение так
и не установилось, попытка подключения к серверу считается
неудачной.</source>
        <translation>If this number of milliseconds has passed since the program sent
the “zelvo_tq_server” server a request to open a TCP connection,
and the connection has still not been established, the attempt
to connect to the server counts as failed.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>После того, как программа завершает работу через соединение с
сервером «zelvo_tq_server», она начинает процедуру корректного
завершения этого соединения. Если эта процедура не закончилась
за заданное этим параметром количество миллисекунд, соединение
разрывается принудительно.</source>
        <translation>When the program has finished its work over a connection with a
“zelvo_tq_server” server, it closes the connection gracefully.
If closing has not finished within this number of milliseconds,
the connection is dropped.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если с момента передачи на сервер «zelvo_tq_server» первого байта
команды «запрос подключения к устройству» прошло заданное этим
параметром количество миллисекунд, а ответ на эту команду так и не
пришёл, попытка считается неудачной.</source>
        <translation>If this number of milliseconds has passed since the first byte of
the command “link to the device” was sent to the “zelvo_tq_server”
server, and no answer to the command has arrived, the attempt
counts as failed.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если с момента передачи на сервер «zelvo_tq_server» первого байта
команды «авторизация» прошло заданное этим параметром количество
миллисекунд, а ответ на эту команду так и не пришёл, попытка
считается неудачной.</source>
        <translation>If this number of milliseconds has passed since the first byte of
the command “authorisation” was sent to the “zelvo_tq_server”
server, and no answer to the command has arrived, the attempt
counts as failed.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если с момента передачи на сервер «zelvo_tq_server» первого байта
команды «файл целиком от хоста устройству» прошло заданное этим
параметром количество миллисекунд, а ответ на эту команду так и не
пришёл, попытка считается неудачной.</source>
        <translation>If this number of milliseconds has passed since the first byte of
the command “whole file from the host to the device” was sent to
the “zelvo_tq_server” server, and no answer to the command has
arrived, the attempt counts as failed.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если с момента передачи на сервер «zelvo_tq_server» первого байта
команды «считать параметр» прошло заданное этим параметром
количество миллисекунд, а ответ на эту команду так и не пришёл,
попытка считается неудачной.</source>
        <translation>If this number of milliseconds has passed since the first byte of
the command “read a parameter” was sent to the “zelvo_tq_server”
server, and no answer to the command has arrived, the attempt
counts as failed.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если с момента передачи на сервер «zelvo_tq_server» первого байта
команды «рестарт устройства», «сброс к заводским настройкам» или
«очистить чёрный ящик» прошло заданное этим параметром количество
миллисекунд, а ответ на эту команду так и не пришёл, попытка
считается неудачной.</source>
        <translation>If this number of milliseconds has passed since the first byte of
the command “restart the device”, “reset to factory settings” or
“clear the black box” was sent to the “zelvo_tq_server” server,
and no answer to the command has arrived, the attempt counts as
failed.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если с момента передачи на сервер «zelvo_tq_server» первого байта
команды «запрос списка устройств у сервера» прошло заданное этим
параметром количество миллисекунд, а ответ на эту команду так и не
пришёл, попытка считается неудачной.</source>
        <translation>If this number of milliseconds has passed since the first byte of
the command “request the server’s list of devices” was sent to the
“zelvo_tq_server” server, and no answer to the command has
arrived, the attempt counts as failed.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если передача на сервер «zelvo_tq_server» какой либо команды
задержана более чем на заданное этим параметром количество
миллисекунд из-за того, что программа в это время передаёт серверу
ответ на ping, соединение с сервером считается неисправным и
разрывается.</source>
        <translation>If sending any command to the “zelvo_tq_server” server is held up
for more than this number of milliseconds because the program is
sending the server an answer to its ping, the connection counts as
broken and is closed.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если программе не удаётся установить соединение с сервером
«zelvo_tq_server», следующая попытка подключения к этому серверу
будет сделана не раньше, чем через заданное этим параметром
количество миллисекунд. После %1 неудачных попыток подряд
программа перестаёт подключаться к этому серверу, и все
устройства, подключенные через него, считаются недоступными.</source>
        <translation>If the program cannot connect to a “zelvo_tq_server” server,
it tries again after this number of milliseconds at the
earliest. After %1 failed attempts in a row the program stops
connecting to that server, and every device reached through it
counts as unreachable.</translation>
    </message>
    <message>
        <location line="+64"/>
        <source>Значение этого параметра должно быть в диапазоне 1...%1,
значение по умолчанию равно %2.</source>
        <translation>The value of this parameter must be in the range 1...%1,
the default value is %2.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Значение этого параметра должно быть в диапазоне %1...%2,
значение по умолчанию равно %3.</source>
        <translation>The value of this parameter must be in the range %1...%2,
the default value is %3.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если вы установите эту опцию, вся информация, передаваемая на
сервера и принимаемая от них, будет записываться в файл журнала
«%1».

Внимание! По записанной информации можно вычислить PIN-коды
устройств, поэтому не передавайте такой файл журнала посторонним
и удалите его, когда он станет не нужен.

Эта опция не записывается в файл конфигурации и не попадает в
текстовое представление конфигурации; после перезапуска программы
она выключена.</source>
        <translation>If you set this option, everything sent to the servers and received
from them is written into the log file “%1”.

Warning! The PIN codes of the devices can be worked out from what
is written, so do not hand such a log file to others, and delete it
when it is no longer needed.

This option is not written into the configuration file and does not
appear in the configuration text; it is off after a restart of the
program.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Если вы нажмёте эту кнопку, окно для редактирования параметров
будет закрыто. Все перечисленные в этом окне параметры конфигурации
сохранят те значения, которые они имели до момента открытия окна
(если вы изменили значения каких-либо параметров, изменения будут
потеряны без предупреждения).</source>
        <translation>If you press this button, the window for editing the parameters
will be closed. All the configuration parameters listed in this
window keep the values they had before the window was opened
(if you changed any of them, the changes are lost without warning).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Если вы нажмёте эту кнопку, у всех параметров будут сняты отметки,
в поля ввода будут подставлены значения по умолчанию, а трассировка
будет выключена. Язык не меняется.

Изменения вступят в силу только после нажатия кнопки «OK».</source>
        <translation>If you press this button, every parameter loses its check mark,
the fields show the default values and tracing is switched off.
The language does not change.

The changes take effect only when you press “OK”.</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Ничего не изменилось.
Если вы не хотите ничего менять, закройте диалог кнопкой «Отмена».</source>
        <translation>Nothing has changed.
If you do not want to change anything, close the dialog with the “Cancel” button.</translation>
    </message>
</context>
<context>
    <name>cmd</name>
    <message>
        <location filename="../operations/action.cpp" line="+59"/>
        <source>Прервать передачу команд</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, передача устройствам выбранной команды
будет прервана. Те устройства, на которые мы к моменту прерывания
ещё не успели передать команду, останутся нетронутыми. Те, на
которые успели, выполнят команду в полном объёме.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Команда успешно передана всем устройствам.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Команда успешно передана на %1 устройств.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>config_file</name>
    <message>
        <location filename="../ui/config_files.cpp" line="+23"/>
        <source>Файлы конфигурации (*.zelvo_tq_upload);;Все файлы (*.*)</source>
        <translation>Configuration files (*.zelvo_tq_upload);;All files (*.*)</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Выберите файл конфигурации</source>
        <translation>Choose a configuration file</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>В какой файл записать конфигурацию?</source>
        <translation>Which file should the configuration be written to?</translation>
    </message>
</context>
<context>
    <name>decrypt</name>
    <message>
        <location filename="../config/config_file.cpp" line="+18"/>
        <source>Файл «%1» не может быть файлом конфигурации: он не зашифрованный (в нём нет соответствующего заголовка), но и не содержит текст в кодировке UTF-8.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Файл «%1» помечен как зашифрованный файл конфигурации, но он слишком маленький (%2 байтов) - даже заголовок влезает не полностью.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../ui/enterpassworddialog.cpp" line="+30"/>
        <source>Файл зашифрован - введите пароль</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../ui/enterpassworddialog.cpp" line="+2"/>
        <source>Пароль не подошёл - попробуйте ещё раз</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../config/protected_file.cpp" line="+41"/>
        <source>Удалось расшифровать файл, но не удалось разархивировать. Библиотека LZMA сказала: «%1».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Удалось расшифровать файл, но не удалось разархивировать. Архив имеет размер %1 байтов, но библиотека LZMA сказала, что из них обработано %2 байтов.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Удалось расшифровать файл, но не удалось разархивировать. Длина разархивированных данных (%1 байтов) не совпала с указанной в заголовке (%2 байтов).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>device</name>
    <message>
        <location filename="../config/config.cpp" line="+136"/>
        <source>Сервер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>IMEI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Комментарий</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+104"/>
        <source>Невозможно добавить устройство: в текущей конфигурации уже есть %1 устройств, и это является предельным количеством устройств в конфигурации.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Устройство с IMEI=%1, подключенное через сервер с адресом «%2» и номером порта %3, уже есть в текущей конфигурации.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>devices</name>
    <message>
        <location filename="../config/config_reader.cpp" line="+469"/>
        <source>Недостаточно памяти для нового устройства.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Недостаточно памяти для новой таблицы устройств.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>dialog</name>
    <message>
        <location filename="../ui/message_boxes.cpp" line="+14"/>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>err</name>
    <message>
        <location line="-1"/>
        <source>%1 %2: ошибка</source>
        <translation>%1 %2: error</translation>
    </message>
</context>
<context>
    <name>gather</name>
    <message>
        <location filename="../operations/action.cpp" line="+3"/>
        <source>Прервать сбор информации</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, сбор информации будет прерван. Для тех
устройств, для которых к моменту прерывания будет получена вся
требуемая информация, эта информация будет отображена, для
остальных будет отображено сообщение об ошибке.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>log</name>
    <message>
        <location filename="../app/err.cpp" line="+25"/>
        <source>Неожиданная ошибка №%1.%2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/log.cpp" line="+177"/>
        <source>Ошибка (std::exception): «%1».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>%1 Ошибка (std::exception): «%2».</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../config/config_reader.cpp" line="-249"/>
        <source>неизвестный объект в списке вложенных объектов объекта «server». Здесь могут быть только объекты «device».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+68"/>
        <source>неизвестный объект в списке вложенных объектов объекта «request_info». Здесь могут быть только объекты «sensor».</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mbox</name>
    <message>
        <location filename="../ui/message_boxes.cpp" line="+3"/>
        <source>Если вы сюда нажмёте, окно с сообщением будет закрыто.
Также это окно можно закрыть клавишами &apos;Esc&apos;, &apos;Enter&apos;, &apos;пробел&apos; и &apos;Alt-F4&apos;.</source>
        <translation>If you click here, the message window will be closed.
The window can also be closed with the keys &apos;Esc&apos;, &apos;Enter&apos;, &apos;Space&apos; and &apos;Alt-F4&apos;.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Нет</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>msgbox</name>
    <message>
        <location filename="../app/validators.cpp" line="+13"/>
        <source>Не указано значение параметра «%1».</source>
        <translation>No value is given for the parameter “%1”.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Значение параметра «%1» не должно превышать %2.</source>
        <translation>The value of the parameter “%1” must not exceed %2.</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>значение параметра «%1» слишком длинное - должно быть не длиннее %2 символов.</source>
        <translation>the value of the parameter “%1” is too long - it must be at most %2 characters long.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>неправильное значение параметра «%1». Этот параметр должен состоять только из символов printable ASCII (латинские буквы, цифры, пробелы, а также следующие символы: !&quot;#$%%&amp;&apos;()*+,-./:;&lt;=&gt;?@[\]^_`{|}~).</source>
        <translation>wrong value of the parameter “%1”. This parameter may consist only of printable ASCII characters (Latin letters, digits, blanks and the following characters: !&quot;#$%%&amp;&apos;()*+,-./:;&lt;=&gt;?@[\]^_`{|}~).</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Значение параметра «%1» должно быть целым десятичным числом, не превышающим %2.</source>
        <translation>The value of the parameter “%1” must be a decimal integer not exceeding %2.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Значение параметра «%1» не должно быть меньше %2.</source>
        <translation>The value of the parameter “%1” must not be less than %2.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Значение параметра «%1» должно быть шестнадцатизначным целым шестнадцатиричным числом без знака (а вы ввели %2 символов).</source>
        <translation>The value of the parameter “%1” must be an unsigned hexadecimal integer of sixteen digits (you entered %2 characters).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Значение параметра «%1» должно быть целым шестнадцатиричным числом без знака, не превышающим %2.</source>
        <translation>The value of the parameter “%1” must be an unsigned hexadecimal integer not exceeding %2.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Значение параметра «%1» не должно превышать 0x%2.</source>
        <translation>The value of the parameter “%1” must not exceed 0x%2.</translation>
    </message>
</context>
<context>
    <name>parser</name>
    <message>
        <location filename="../config/dst_utf16.cpp" line="+28"/>
        <source>внутри строкового литерала обнаружен недопустимый символ: U+%1 (этот символ невозможно перевести в кодировку UTF-16 - в ней он используется для кодирования суррогатных пар).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>внутри строкового литерала обнаружен недопустимый символ: U+%1 (этот символ невозможно перевести в кодировку UTF-16 - его код слишком большой).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Слишком длинный строковый литерал.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>переполнение строки-результата при добавлении символа U+%1. Под строку было зарезервировано %2 16-битных ячеек.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>переполнение строки-результата при добавлении символа U+%1 (в виде суррогатной пары). Под строку было зарезервировано %2 16-битных ячеек. Не хватает %3 ячеек.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Ошибка в программе: неправильно выделено место под строку-результат. Выделили %1 16-битных ячеек, осталось %2 лишних ячеек.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>в строке обнаружен недопустимый символ с кодом 0x%1 (эта строка не должна содержать управляющие символы).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../config/utf8_file_parser.cpp" line="+25"/>
        <source>Ошибка в %1-м символе %2-й строки файла «%3»: %4</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>proto</name>
    <message>
        <location filename="../operations/action.cpp" line="+82"/>
        <source>рестарт устройства</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>холодный старт GNSS-приёмника</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>очистить &apos;чёрный ящик&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>сброс к заводским настройкам</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>считать параметр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../operations/param.cpp" line="+80"/>
        <location line="+87"/>
        <source>неизвестный параметр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-15"/>
        <location line="+17"/>
        <source>Ошибка</source>
        <translation type="unfinished">Error</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Тип устройства</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Версия основной прошивки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Версия прошивки модема</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Версия прошивки навигационного приёмника</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>server</name>
    <message>
        <location filename="../config/config.cpp" line="-223"/>
        <source>Сервер с адресом «%1» и номером порта %2 уже есть в текущей конфигурации.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Адрес</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Порт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+110"/>
        <source>Слишком много серверов в конфигурации. Должно быть не более %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>servers</name>
    <message>
        <location filename="../config/config_reader.cpp" line="+173"/>
        <source>Недостаточно памяти для нового сервера.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Недостаточно памяти для новой таблицы серверов.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>upload_firmware</name>
    <message>
        <location filename="../operations/action.cpp" line="-148"/>
        <source>Прервать закачку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, закачка прошивки будет прервана. На
всех устройствах, которые будут успешно прошиты к моменту
прерывания закачки, останется новая прошивка, на всех остальных -
старая.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если закачка будет прервана, на всех устройствах, закачка на которые не была завершена к моменту нажатия кнопки «Да», останется старая прошивка.

Вы уверены, что хотите прервать закачку?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Если вы нажмёте эту кнопку, закачка не будет прервана (всё
будет так, как если бы вы не нажимали кнопку «Прервать закачку»).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>upload_other</name>
    <message>
        <location line="+21"/>
        <source>Прервать закачку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, закачка файла будет прервана. На всех
устройствах, для которых закачка файла будет успешно завершена к
моменту прерывания закачки, останется новый файл, на всех остальных
- старый.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если закачка файла будет прервана, на всех устройствах, закачка на которые не была завершена к моменту нажатия кнопки «Да», останется старый файл.

Вы уверены, что хотите прервать закачку?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Если вы нажмёте эту кнопку, закачка не будет прервана (всё
будет так, как если бы вы не нажимали кнопку «Прервать закачку»).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>upload_settings</name>
    <message>
        <location line="-27"/>
        <source>Прервать закачку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, закачка файла настроек будет прервана.
На всех устройствах, на которые этот файл будет полностью закачан
к моменту прерывания закачки, останутся новые настройки, на всех
остальных - старые.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если закачка будет прервана, на всех устройствах, закачка на которые не была завершена к моменту нажатия кнопки «Да», останутся старые настройки.

Вы уверены, что хотите прервать закачку?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Если вы нажмёте эту кнопку, закачка не будет прервана (всё
будет так, как если бы вы не нажимали кнопку «Прервать закачку»).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>write</name>
    <message>
        <location filename="../config/config_file.cpp" line="+1"/>
        <location filename="../ui/enterpassworddialog.cpp" line="+4"/>
        <source>Новый пароль</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Не удалось открыть для записи (или создать) файл «%1».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка при начале записи конфигурации в файл «%1».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка при записи конфигурации в файл «%1».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Ошибка при записи конфигурации в файл «%1»: пытались записать %2 байтов, а записали %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Ошибка при завершении записи конфигурации в файл «%1».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../config/config_writer.cpp" line="+16"/>
        <source>Если вы нажмёте эту кнопку, программа не будет формировать новую
конфигурацию и вернётся к предыдущему окну.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Если вы нажмёте эту кнопку, программа проигнорирует ошибки.
Сформированная конфигурация будет пригодна для работы, но в ней
будет отсутствовать несколько устройств.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если вы нажмёте эту кнопку, в формируемую конфигурацию будут
включены только те устройства, которые прошли через введённый вами
фильтр, и только те сервера, через которые подключено хотя-бы одно
прошедшее через фильтр устройство.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../config/protected_file.cpp" line="-20"/>
        <source>Не получится записать эту конфигурацию в зашифрованном виде: текст конфигурации слишком длинный (%1 байтов). Запись в зашифрованном виде возможна только для конфигураций не длиннее %2 байтов. Рекомендуем разбить эту конфигурацию на несколько маленьких. Для этого можно запустить несколько копий программы, везде переключиться на текстовое представление конфигурации и скопировать нужные куски текста через буфер обмена (Ctrl-C/Ctrl-V).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Не удалось заархивировать конфигурацию. Библиотека LZMA сказала: «%1».</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
