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
    <name>ActionCompleteDialog</name>
    <message>
        <location filename="../ui/actioncompletedialog.cpp" line="+28"/>
        <source>Результат рассылки</source>
        <translation>Operation result</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Рассылка завершена</source>
        <translation>Operation finished</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Рассылка на устройства завершена.</source>
        <translation>The operation on the devices has finished.</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Отчёт…</source>
        <translation>Report…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Записать отчёт о кампании (одна страница HTML: итоги, причины отказов, серверы) и открыть его в браузере.</source>
        <translation>Write the campaign&apos;s report (one HTML page: the totals, the reasons of failures, the servers) and open it in the browser.</translation>
    </message>
    <message>
        <location line="-17"/>
        <source>Список</source>
        <translation>List</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Устройства, которым файл не посылался, и почему.</source>
        <translation>The devices that were sent no file, and why.</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Успешно: %1, отказ устройства: %2, нет связи: %3, не начато: %4</source>
        <translation>Succeeded: %1, refused by the device: %2, not reached: %3, not started: %4</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>, не подтверждено: %1</source>
        <translation>, unverified: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>, ожидают подтверждения: %1</source>
        <translation>, awaiting confirmation: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>, пропущено: %1</source>
        <translation>, skipped: %1</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>В какой файл записать отчёт?</source>
        <translation>Which file should the report be written to?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Страницы HTML (*.html);;Все файлы (*.*)</source>
        <translation>HTML pages (*.html);;All files (*.*)</translation>
    </message>
    <message>
        <location line="-25"/>
        <source>не начато: %1</source>
        <translation>not started: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>ожидают подтверждения: %1</source>
        <translation>awaiting confirmation: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Внимание! Не все устройства были обработаны, %1</source>
        <translation>Attention! Not all devices were processed, %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Пропущено (файл не посылался): %1</source>
        <translation>Skipped (no file sent): %1</translation>
    </message>
    <message>
        <location filename="../ui/devicetabledialog.cpp" line="+89"/>
        <location filename="../cli/command_run.cpp" line="+190"/>
        <source>Внимание! Не все устройства были обработаны успешно, ошибок: %1</source>
        <translation>Warning! Not all devices were processed successfully. Errors: %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Подробнее</source>
        <translation>Details</translation>
    </message>
</context>
<context>
    <name>ActionsForm</name>
    <message>
        <location filename="../ui/actionsform.ui" line="+14"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Отправка команд</source>
        <translation>Send commands</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Перезагрузка устройств</source>
        <translation>Restart the devices</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Холодный старт GNSS-приемника</source>
        <translation>GNSS receiver cold start</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Очистка черных ящиков</source>
        <translation>Clear the black boxes</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Сброс к заводским настройкам</source>
        <translation>Reset to factory settings</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Отправка файлов</source>
        <translation>Upload files</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>В качестве чего надо будет закачать на устройства файл, который
вы укажете.

Прошивка - это программа, которую исполняет процессор устройства;
файл настроек содержит конфигурацию устройства; под именем,
которое вы зададите сами, можно закачать любой другой файл.

Здесь вы указываете, что из всего этого вы собираетесь
закачивать на устройства.</source>
        <translation>What the file you choose is to be uploaded to the devices as.

Firmware is the program that the device&apos;s processor runs;
a settings file holds the device&apos;s configuration; under a name
that you give yourself, any other file can be uploaded.

Here you choose which of these you are going to
upload to the devices.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Прошивка</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Файл настроек</source>
        <translation>Settings file</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../ui/actionsform.cpp" line="+63"/>
        <location line="+798"/>
        <source>Другое</source>
        <translation>Other</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../operations/campaign.cpp" line="+154"/>
        <location filename="../cli/command_preflight.cpp" line="+162"/>
        <source>Имя файла на устройстве</source>
        <translation>File name on the device</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Путь к файлу...</source>
        <translation>File path...</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Выбрать</source>
        <translation>Browse</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Отправить файл</source>
        <translation>Upload file</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Целевая версия:</source>
        <translation>Target version:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>не проверять</source>
        <translation>not checked</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Версия прошивки, которая должна стоять после закачки. Устройства, на которых
она уже стоит, файл не получают. Пусто - версия не читается.</source>
        <translation>The firmware version the trackers should run after the upload. Trackers that already
run it do not get the file. Empty: the version is not read.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Модели:</source>
        <translation>Models:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>любые</source>
        <translation>any</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Коды моделей через запятую (например, 3,5,7): остальные устройства файл не получают
(отказ «не та модель»). Пусто - модель не читается.</source>
        <translation>Model codes separated by commas (for example, 3,5,7): other trackers do not get the file
(refused as &quot;wrong model&quot;). Empty: the model is not read.</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../ui/actionsform.cpp" line="-668"/>
        <source>Проверить версию после закачки</source>
        <translation>Verify the version after the upload</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Каждое устройство, принявшее файл, опрашивается о версии, пока она не станет целевой
или не пройдёт срок ожидания. Нужна целевая версия.</source>
        <translation>Each tracker that took the file is asked its version until it is the target version
or the wait is over. Needs a target version.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>проверить через:</source>
        <translation>check after:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>2m</source>
        <translation>2m</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Через сколько после закачки спросить версию (и затем с тем же шагом):
целое число с единицей s, m или h. Пусто - 2m.</source>
        <translation>How long after the upload the version is asked (and again at the same step):
a whole number with s, m or h. Empty: 2m.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>ждать не дольше:</source>
        <translation>wait at most:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>30m</source>
        <translation>30m</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Сколько после закачки ждать целевую версию: целое число с единицей s, m или h.
Пусто - 30m.</source>
        <translation>How long after the upload the target version is awaited: a whole number with s, m or h.
Empty: 30m.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Устройств:</source>
        <translation>Devices:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>font-weight: bold;</source>
        <translation>font-weight: bold;</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Проверить</source>
        <translation>Check</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Проверить перед операцией, отвечают ли серверы, принимают ли они
логин и какие устройства сейчас на связи. Устройствам ничего не
посылается.</source>
        <translation>Check before an operation whether the servers answer, whether they
accept the login and which devices are online now. Nothing is sent
to the devices.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Собрать информацию</source>
        <translation>Collect information</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Расписание рассылки</source>
        <translation>Retry schedule</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Если выбрана эта опция, то при неудачной попытке отправки данных на устройство (например, если устройство было не на связи) будут выполняться повторные попытки соединения по установленному расписанию:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;If this option is chosen and an attempt to send data to a device fails (for example, because the device was offline), the program makes further connection attempts on the schedule set here:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>С периодом</source>
        <translation>Every</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>выполнять</source>
        <translation>make</translation>
    </message>
    <message>
        <location line="+17"/>
        <location filename="../ui/actionsform.cpp" line="+258"/>
        <source>попыток</source>
        <translation>attempts</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;(интервал между попытками - 1 минута)&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;(1 minute between attempts)&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Безопасность кампании</source>
        <translation>Campaign safety</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Пилотная волна:</source>
        <translation>Pilot wave:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Сначала столько устройств (или такая доля), поровну с каждого сервера, одна попытка.
После пилотной волны программа покажет её итоги и спросит, продолжать ли кампанию.</source>
        <translation>First this many devices (or this share), each server its share, one attempt.
After the pilot wave the program shows its results and asks whether to go on with the campaign.</translation>
    </message>
    <message>
        <location line="+24"/>
        <location line="+83"/>
        <source>устройств</source>
        <translation>devices</translation>
    </message>
    <message>
        <location line="-78"/>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>допустимо отказов:</source>
        <translation>refusals allowed:</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+27"/>
        <location line="+313"/>
        <source> %</source>
        <translation> %</translation>
    </message>
    <message>
        <location line="-324"/>
        <source>Аварийная остановка при доле отказов выше:</source>
        <translation>Emergency stop when the share of refusals is above:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Кампания останавливается, как при нажатии кнопки прерывания, когда доля отказов
среди устройств с отказом или успехом становится выше этой доли.</source>
        <translation>The campaign stops, as with the stop button, when the share of refusals
among the devices that refused or succeeded rises above this share.</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>после</source>
        <translation>after</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Темп запуска, в минуту:</source>
        <translation>Start rate, per minute:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Начинать не более стольких устройств в минуту, равномерно.</source>
        <translation>Start at most this many devices a minute, evenly spaced.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Темп, время и повторы</source>
        <translation>Rate, time and retries</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Нарастающий темп, в минуту:</source>
        <translation>Rising rate, per minute:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Начинать с этого числа устройств в минуту и умножать его после каждых
указанных успехов, но не выше темпа запуска.</source>
        <translation>Start this many devices a minute and multiply it after every given number
of successes, never above the start rate.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>умножать на</source>
        <translation>multiply by</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>после каждых</source>
        <translation>after every</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>успехов</source>
        <translation>successes</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Начать не раньше:</source>
        <translation>Start at:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Местные дата и время, раньше которых ни одно устройство не начинается.</source>
        <translation>Local date and time before which no device starts.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Ежедневное окно запуска, с</source>
        <translation>Daily start window, from</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>до</source>
        <translation>to</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Закончить не позже:</source>
        <translation>End at:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Местные дата и время, после которых устройства больше не начинаются;
не начатые получают «остановлено: время окончания».</source>
        <translation>Local date and time after which no more devices start;
the ones not started get &quot;stopped: end time&quot;.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Попыток на устройство, не больше:</source>
        <translation>Attempts per device, at most:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Сколько раз за весь запуск пытаться выполнить операцию на одном устройстве.</source>
        <translation>How many times over the whole run the operation is tried on one device.</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Повторять и устройства с отказом</source>
        <translation>Retry refused devices too</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Без этой отметки повторяются только устройства, до которых не удалось достучаться; отказ устройства (неверный PIN-код, неверная подпись файла) окончательный.</source>
        <translation>Without this tick only the devices that were not reached are tried again; a refusal by a device (a wrong PIN, a bad file signature) is final.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Волны рассылки</source>
        <translation>Rollout waves</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Волны, нарастающие размеры:</source>
        <translation>Waves, cumulative sizes:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Нарастающие доли или числа устройств через запятую, например 1%,10%,50%,100%.
Каждая волна берёт свою долю с каждого сервера; устройства выбираются по хешу сервера и IMEI
с зерном, а не по порядку таблицы. После каждой волны, кроме последней, - проверка доли отказов.</source>
        <translation>Cumulative shares or numbers of devices separated by commas, for example 1%,10%,50%,100%.
Each wave takes its share of every server; the devices are picked by a hash of the server and the IMEI
with the seed, not by table order. After every wave but the last, the share of refusals is checked.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>допустимо отказов в волне:</source>
        <translation>refusals allowed in a wave:</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Пауза между волнами:</source>
        <translation>Pause between waves:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Целое число с единицей s, m или h: 90s, 15m, 2h. Пусто - без паузы.</source>
        <translation>A whole number with the unit s, m or h: 90s, 15m, 2h. Empty: no pause.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>15m</source>
        <translation>15m</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>зерно:</source>
        <translation>seed:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>То же зерно выбирает те же устройства волн. Пусто - случайное.</source>
        <translation>The same seed picks the same devices for the waves. Empty: a random one.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>случайное</source>
        <translation>random</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Спрашивать перед каждой следующей волной, показав итоги предыдущей</source>
        <translation>Ask before each next wave, showing the results of the previous one</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Загрузить план…</source>
        <translation>Load plan…</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Заполнить поля этой страницы из файла плана кампании (JSON), который пишет
и командная строка (--save-plan).</source>
        <translation>Fill in the fields of this page from a campaign plan file (JSON), which the
command line writes too (--save-plan).</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Сохранить план…</source>
        <translation>Save plan…</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Записать настройки этой страницы в файл плана кампании (JSON); командная строка
запускает его так: zelvo_tq_cli run --plan ФАЙЛ КОНФИГУРАЦИЯ.</source>
        <translation>Write the settings of this page to a campaign plan file (JSON); the command line
runs it like this: zelvo_tq_cli run --plan FILE CONFIGURATION.</translation>
    </message>
    <message>
        <location filename="../operations/operation_table.h" line="+43"/>
        <source>Вы уверены, что хотите очистить «чёрные ящики» всех устройств?

Осторожно! В результате исполнения этой команды будет потеряна та информация о произошедших на устройствах событиях, которую эти устройства ещё не успели передать на сервер.</source>
        <translation>Are you sure you want to clear the black boxes of all devices?

Caution! This command destroys the records of events on the devices that the devices have not yet sent to the server.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Вы уверены, что хотите сбросить конфигурацию всех входящих в текущую конфигурацию устройств к заводским настройкам?

Осторожно!!! В результате исполнения этой команды будет потеряны результаты конфигурирования устройств, если такое конфигурирование производилось. Если для доступа к устройствам использовался сервер, отличающийся от сервера по умолчанию, эти устройства будут переключены на сервер по умолчанию. Если этот сервер неработоспособен, или если у вас нет к нему доступа, управление устройствами через сеть станет невозможным, и вам придётся восстанавливать работоспособность устройств с помощью SMS, или даже ездить и настраивать устройства через USB.</source>
        <translation>Are you sure you want to reset every device of the current configuration to its factory settings?

Caution!!! This command destroys the results of configuring the devices, if they were configured. Devices that were reached through a server other than the default server will be switched to the default server. If that server does not work, or you have no access to it, the devices can no longer be managed over the network, and you will have to restore them by SMS, or even drive to them and set them up over USB.</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>Если вы нажмёте эту кнопку, всем устройствам, входящим в текущую
конфигурацию, будет дана команда на очистку «чёрного ящика».

Осторожно! В результате исполнения этой команды будет потеряна та
информация о произошедших на устройствах событиях, которую эти
устройства ещё не успели передать на сервер.</source>
        <translation>If you press this button, every device of the current
configuration is told to clear its black box.

Caution! This command destroys the records of events on
the devices that the devices have not yet sent to the
server.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Если вы нажмёте эту кнопку, всем устройствам, входящим в текущую
конфигурацию, будет дана команда на сброс к заводским настройкам.

Осторожно!!! В результате исполнения этой команды будут потеряны
результаты конфигурирования устройств, если такое конфигурирование
производилось. Если для доступа к устройствам использовался сервер,
отличающийся от сервера по умолчанию, эти устройства будут
переключены на сервер по умолчанию. Если этот сервер
неработоспособен, или если у вас нет к нему доступа, управление
устройствами через сеть станет невозможным, и вам придётся
восстанавливать работоспособность устройств с помощью SMS, или даже
ездить и настраивать устройства через USB.

Может быть, вместо сброса к заводским настройкам вы лучше
закачаете на все устройства желаемый файл конфигурации (из главного
окна программы)?</source>
        <translation>If you press this button, every device of the current
configuration is told to reset to its factory settings.

Caution!!! This command destroys the results of configuring
the devices, if they were configured. Devices that were
reached through a server other than the default server will
be switched to the default server. If that server does not
work, or you have no access to it, the devices can no longer
be managed over the network, and you will have to restore
them by SMS, or even drive to them and set them up over USB.

Would you perhaps rather upload the settings file you want
to all devices (from the main window of the program)?</translation>
    </message>
    <message>
        <location filename="../operations/campaign.cpp" line="-122"/>
        <source>Если вы нажмёте эту кнопку, команда устройствам не будет послана, и
вы вернётесь в окно для выбора команды.</source>
        <translation>If you press this button, no command is sent to the devices,
and you return to the window for choosing a command.</translation>
    </message>
    <message numerus="yes">
        <location filename="../ui/actionsform.cpp" line="-5"/>
        <source>минута</source>
        <translation>
            <numerusform>minute</numerusform>
            <numerusform>minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+0"/>
        <source>минуты</source>
        <translation>
            <numerusform>minute</numerusform>
            <numerusform>minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>минут</source>
        <translation>
            <numerusform>minute</numerusform>
            <numerusform>minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>час</source>
        <translation>
            <numerusform>hour</numerusform>
            <numerusform>hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+0"/>
        <source>часа</source>
        <translation>
            <numerusform>hour</numerusform>
            <numerusform>hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>часов</source>
        <translation>
            <numerusform>hour</numerusform>
            <numerusform>hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>попытку</source>
        <translation>
            <numerusform>attempt</numerusform>
            <numerusform>attempts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+0"/>
        <source>попытки</source>
        <translation>
            <numerusform>attempt</numerusform>
            <numerusform>attempts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+6"/>
        <source>устройство</source>
        <comment>pilot</comment>
        <translation>
            <numerusform>device</numerusform>
            <numerusform>devices</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+0"/>
        <source>устройства</source>
        <comment>pilot</comment>
        <translation>
            <numerusform>device</numerusform>
            <numerusform>devices</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>устройств</source>
        <comment>pilot</comment>
        <translation>
            <numerusform>device</numerusform>
            <numerusform>devices</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../operations/campaign.cpp" line="+114"/>
        <source>В текущей конфигурации нет ни одного устройства!</source>
        <translation>The current configuration has no devices!</translation>
    </message>
    <message>
        <location filename="../ui/actionsform.cpp" line="+307"/>
        <source>В текущей конфигурации нет ни одного сервера!</source>
        <translation>The current configuration has no servers!</translation>
    </message>
    <message>
        <location line="-181"/>
        <source>Предыдущий запуск был прерван: %1 из %n устройства уже выполнено. Продолжить с оставшимися?|Предыдущий запуск был прерван: %1 из %n устройств уже выполнено. Продолжить с оставшимися?|Предыдущий запуск был прерван: %1 из %n устройств уже выполнено. Продолжить с оставшимися?</source>
        <translation>The previous run was interrupted; %1 of %n device is done. Continue with the remaining ones?|The previous run was interrupted; %1 of %n devices are done. Continue with the remaining ones?</translation>
    </message>
    <message>
        <location line="-65"/>
        <source>Настройки безопасности прерванного запуска не записаны в его журнал: продолжение пойдёт с настройками этой страницы.</source>
        <translation>The interrupted run&apos;s safety settings are not recorded in its journal: a continued run takes the settings of this page.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>пилотная волна: %1, допустимая доля отказов: %2 %</source>
        <translation>pilot wave: %1, refused share allowed: %2 %</translation>
    </message>
    <message>
        <location line="+89"/>
        <source>Аварийная остановка при доле отказов выше 0 % остановит кампанию при первом же отказе, как только устройств с отказом или успехом станет не меньше %1. Начать кампанию с такой остановкой?</source>
        <translation>An emergency stop at a refused share above 0 % stops the campaign at the first refusal once at least %1 devices have refused or succeeded. Start the campaign with this stop?</translation>
    </message>
    <message>
        <location line="-84"/>
        <source>аварийная остановка: доля отказов выше %1 %, не раньше чем устройств с отказом или успехом: %2</source>
        <translation>emergency stop: refused share above %1 %, once the devices that refused or succeeded number at least %2</translation>
    </message>
    <message>
        <location line="+88"/>
        <source>Начать кампанию: первый же отказ остановит её.</source>
        <translation>Start the campaign: the first refusal stops it.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Не начинать: изменить долю отказов аварийной остановки.</source>
        <translation>Don&apos;t start: change the emergency stop&apos;s refused share.</translation>
    </message>
    <message>
        <location line="-83"/>
        <source>ограничение скорости, устройств в минуту: %1</source>
        <translation>rate limit, devices per minute: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Прерванный запуск шёл без настроек безопасности (пилотной волны, аварийной остановки, ограничения скорости); продолжение пойдёт так же.</source>
        <translation>The interrupted run had no safety settings (pilot wave, emergency stop, rate limit); a continued run goes the same way.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Настройки безопасности прерванного запуска, с которыми пойдёт продолжение: %1.</source>
        <translation>The interrupted run&apos;s safety settings, which a continued run keeps: %1.</translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Выполнить операцию только на устройствах, которые ещё не выполнили её.</source>
        <translation>Run the operation only on the devices that have not done it yet.</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Продолжить с оставшимися</source>
        <translation>Continue with the remaining ones</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Все заново, и уже выполненные</source>
        <translation>All again, the done ones too</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Выполнить операцию заново на всех устройствах конфигурации: устройства, которые уже выполнили её, выполнят её ещё раз.</source>
        <translation>Run the operation again on every device of the configuration: the devices that have already done it will do it once more.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Не выполнять операцию ни на одном устройстве.</source>
        <translation>Do not run the operation on any device.</translation>
    </message>
    <message>
        <location line="-43"/>
        <source>Начать: операция будет выполнена на всех этих устройствах.</source>
        <translation>Start: the operation is carried out on all these devices.</translation>
    </message>
    <message>
        <location line="-410"/>
        <location line="+55"/>
        <source>%1: укажите целое число с единицей s, m или h (например, 90s, 15m, 2h).</source>
        <translation>%1: give a whole number with the unit s, m or h (for example, 90s, 15m, 2h).</translation>
    </message>
    <message>
        <location line="-44"/>
        <source>%1: целое число от 0 до 4294967295 или пусто.</source>
        <translation>%1: a whole number from 0 to 4294967295, or empty.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>остальные</source>
        <translation>the rest</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Устройств по волнам: %1</source>
        <translation>Devices by wave: %1</translation>
    </message>
    <message>
        <location line="+375"/>
        <source>Не начинать.</source>
        <translation>Don&apos;t start.</translation>
    </message>
    <message>
        <location line="-151"/>
        <source>Планы кампании (*.json);;Все файлы (*.*)</source>
        <translation>Campaign plans (*.json);;All files (*.*)</translation>
    </message>
    <message>
        <location line="-214"/>
        <source>Целевая версия</source>
        <translation>Target version</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Модели</source>
        <translation>Models</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>проверить через</source>
        <translation>check after</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ждать не дольше</source>
        <translation>wait at most</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>%1: коды моделей от 0 до 255 через запятую (например, 3,5,7).</source>
        <translation>%1: model codes from 0 to 255 separated by commas (for example, 3,5,7).</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Начать не раньше</source>
        <translation>Start at</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Закончить не позже</source>
        <translation>End at</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>«%1»: такого местного времени в этот день нет (переход часов).</source>
        <translation>“%1”: this local time does not exist on that day (a clock change).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>«Ежедневное окно запуска»: начало и конец окна должны различаться.</source>
        <translation>“Daily start window”: the start and the end of the window must differ.</translation>
    </message>
    <message>
        <location line="+159"/>
        <source>В какой файл записать план кампании?</source>
        <translation>Which file should the campaign plan be written to?</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Выберите файл плана кампании</source>
        <translation>Choose a campaign plan file</translation>
    </message>
    <message>
        <location line="+284"/>
        <source>Перезагрузить %n устройство?|Перезагрузить %n устройства?|Перезагрузить %n устройств?</source>
        <translation>Restart %n device?|Restart %n devices?</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Выполнить холодный старт GNSS-приёмника на %n устройстве?|Выполнить холодный старт GNSS-приёмника на %n устройствах?|Выполнить холодный старт GNSS-приёмника на %n устройствах?</source>
        <translation>Cold-start the GNSS receiver of %n device?|Cold-start the GNSS receivers of %n devices?</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Отправить файл «%1» на %n устройство?|Отправить файл «%1» на %n устройства?|Отправить файл «%1» на %n устройств?</source>
        <translation>Send the file “%1” to %n device?|Send the file “%1” to %n devices?</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Какую прошивку закачивать?</source>
        <translation>Which firmware should be uploaded?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Файлы прошивки (*.vbf);;Все файлы (*.*)</source>
        <translation>Firmware files (*.vbf);;All files (*.*)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Какой файл настроек закачивать?</source>
        <translation>Which settings file should be uploaded?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Файлы настроек (*.vsf);;Все файлы (*.*)</source>
        <translation>Settings files (*.vsf);;All files (*.*)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Какой файл закачивать?</source>
        <translation>Which file should be uploaded?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Все файлы (*.*);;Файлы прошивки (*.vbf);;Файлы настроек (*.vsf)</source>
        <translation>All files (*.*);;Firmware files (*.vbf);;Settings files (*.vsf)</translation>
    </message>
</context>
<context>
    <name>AddButton</name>
    <message>
        <location filename="../ui/addbutton.cpp" line="+10"/>
        <location line="+10"/>
        <source>Добавить сервер</source>
        <translation>Add a server</translation>
    </message>
</context>
<context>
    <name>Campaign</name>
    <message>
        <location filename="../operations/campaign_safety.cpp" line="+26"/>
        <source>Размер пилотной волны: укажите число устройств от 1 до 999999 или долю от 1% до 100% (например, 50 или 5%).</source>
        <translation>Size of the pilot wave: give a number of devices from 1 to 999999 or a share from 1% to 100% (for example, 50 or 5%).</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../operations/waves.cpp" line="+98"/>
        <source>%1: укажите долю в процентах от %2% до %3% (например, 10%).</source>
        <translation>%1: give a share in percent from %2% to %3% (for example, 10%).</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Допустимая доля отказов в пилотной волне</source>
        <translation>Share of refusals allowed in the pilot wave</translation>
    </message>
    <message>
        <location line="+63"/>
        <source>Допустимая доля отказов задаётся только вместе с размером пилотной волны.</source>
        <translation>The share of refusals allowed is given only together with the size of the pilot wave.</translation>
    </message>
    <message>
        <location line="-59"/>
        <source>Доля отказов для аварийной остановки</source>
        <translation>Share of refusals for the emergency stop</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Аварийной остановке нужно число устройств, после которого она действует: от 1 до 999999.</source>
        <translation>The emergency stop needs the number of devices after which it applies: from 1 to 999999.</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Число устройств «после» задаётся только вместе с долей отказов для аварийной остановки.</source>
        <translation>The number of devices “after” is given only together with the share of refusals for the emergency stop.</translation>
    </message>
    <message>
        <location line="-56"/>
        <source>Темп запуска: от 1 до 60000 устройств в минуту.</source>
        <translation>Start rate: from 1 to 60000 devices per minute.</translation>
    </message>
    <message>
        <location line="+181"/>
        <source>Пилотная волна: устройств %1, успешно %2, отказов %3, нет связи %4, отменено %5.
Доля отказов среди достигнутых устройств: %6% (допустимо не более %7%).</source>
        <translation>Pilot wave: %1 devices, %2 succeeded, %3 refused, %4 not reached, %5 cancelled.
Share of refusals among the devices reached: %6% (at most %7% allowed).</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>Волна %1 из %2: устройств %3, успешно %4, отказов %5, нет связи %6, отменено %7.
Доля отказов среди достигнутых устройств: %8% (допустимо не более %9%).</source>
        <translation>Wave %1 of %2: devices %3, succeeded %4, refused %5, not reached %6, cancelled %7.
Share of refusals among the devices reached: %8% (at most %9% allowed).</translation>
    </message>
    <message>
        <location line="-9"/>
        <source>Не подтверждено (считается в доле отказов): %1.</source>
        <translation>Unverified (counted in the refused share): %1.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Пропущено (файл не посылался, не считается в доле): %1.</source>
        <translation>Skipped (no file sent, not in the share): %1.</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Пилотная волна прошла: можно продолжать кампанию.</source>
        <translation>The pilot wave passed: the campaign may go on.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Пилотная волна не прошла: ни одно устройство пилотной волны не было достигнуто.</source>
        <translation>The pilot wave failed: no device of the pilot wave was reached.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Пилотная волна не прошла: она была прервана.</source>
        <translation>The pilot wave failed: it was interrupted.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Пилотная волна не прошла: доля отказов выше допустимой.</source>
        <translation>The pilot wave failed: the share of refusals is above the limit.</translation>
    </message>
    <message>
        <location line="-18"/>
        <source>Волна %1 прошла: можно продолжать кампанию.</source>
        <translation>Wave %1 passed: the campaign may go on.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Волна %1 не прошла: ни одно устройство волны не было достигнуто.</source>
        <translation>Wave %1 failed: no device of the wave was reached.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Волна %1 не прошла: она была прервана.</source>
        <translation>Wave %1 failed: it was interrupted.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Волна %1 не прошла: доля отказов выше допустимой.</source>
        <translation>Wave %1 failed: the share of refusals is above the allowed one.</translation>
    </message>
    <message>
        <location filename="../operations/run_pace.cpp" line="+43"/>
        <source>Число попыток на устройство: от 1 до %1.</source>
        <translation>Attempts per device: from 1 to %1.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Время окончания должно быть позже времени начала.</source>
        <translation>The end time must be later than the start time.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Время окончания %1 уже прошло.</source>
        <translation>The end time %1 has already passed.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>До времени окончания окно запуска ни разу не открывается.</source>
        <translation>The start window never opens before the end time.</translation>
    </message>
    <message>
        <location filename="../operations/waves.cpp" line="-54"/>
        <source>Размеры волн</source>
        <translation>Wave sizes</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Допустимая доля отказов в волне</source>
        <translation>Share of refusals allowed in a wave</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Пауза между волнами</source>
        <translation>Pause between waves</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Зерно выбора волн</source>
        <translation>Seed of the wave choice</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Размеры волн: укажите через запятую по возрастанию до 20 нарастающих размеров, все в процентах от 1% до 100% или все числами устройств от 1 до 999999 (например, 1%,10%,50%,100%).</source>
        <translation>Wave sizes: give up to 20 cumulative sizes, rising, separated by commas, all in percent from 1% to 100% or all as numbers of devices from 1 to 999999 (for example, 1%,10%,50%,100%).</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Доля отказов в волне, пауза между волнами и зерно задаются только вместе с размерами волн.</source>
        <translation>The share of refusals in a wave, the pause between waves and the seed are given only together with the wave sizes.</translation>
    </message>
</context>
<context>
    <name>CollectedInfoDialog</name>
    <message>
        <location filename="../ui/collectedinfodialog.cpp" line="+13"/>
        <source>Собранная информация</source>
        <translation>Collected information</translation>
    </message>
    <message>
        <location line="+28"/>
        <location filename="../cli/command_run.cpp" line="-8"/>
        <source>Информация об устройствах</source>
        <translation>Device information</translation>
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
    <name>CustomParamsDialog</name>
    <message>
        <location filename="../ui/customparamsdialog.cpp" line="+31"/>
        <source>Сбор информации с устройств</source>
        <translation>Collecting information from the devices</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Выбор запрашиваемых датчиков</source>
        <translation>Sensors to request</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="-21"/>
        <source>Zelvo ID</source>
        <translation>Zelvo ID</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sub ID *</source>
        <translation>Sub ID *</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>SubID используется только для считывания настроек, для датчиков он всегда 0</source>
        <translation>The Sub ID is used only for reading settings; for sensors it is always 0</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Убрать</source>
        <translation>Remove</translation>
    </message>
</context>
<context>
    <name>EditConfigForm</name>
    <message>
        <location filename="../ui/editconfigform.ui" line="+14"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Серверы</source>
        <translation>Servers</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Устройства</source>
        <translation>Devices</translation>
    </message>
    <message>
        <location line="+23"/>
        <location filename="../ui/editconfigform.cpp" line="+185"/>
        <location line="+74"/>
        <location line="+121"/>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <location line="+11"/>
        <location filename="../ui/editconfigform.cpp" line="-22"/>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Изменить</source>
        <translation>Edit</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Фильтр:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Сервер</source>
        <translation>Server</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>IMEI</source>
        <translation>IMEI</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Комментарий</source>
        <translation>Comment</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>все поля</source>
        <translation>all fields</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Добавьте устройства для рассылки</source>
        <translation>Add devices for the operation</translation>
    </message>
    <message>
        <location filename="../ui/editconfigform.cpp" line="-175"/>
        <source>Удалить сервер №%1 с адресом «%2:%3» из списка серверов?</source>
        <translation>Delete server no. %1 with the address “%2:%3” from the list of servers?</translation>
    </message>
    <message>
        <location line="-7"/>
        <location line="+9"/>
        <location line="+74"/>
        <location line="+100"/>
        <location line="+21"/>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="-341"/>
        <source>Сменить сервер</source>
        <translation>Change server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Перенести выделенные устройства на другой сервер</source>
        <translation>Move the selected devices to another server</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Импорт…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Добавить устройства и их серверы из таблицы CSV со столбцами «Адрес», «Порт», «IMEI», «PIN» и «Комментарий»</source>
        <translation>Add devices and their servers from a CSV table with the columns “Address”, “Port”, “IMEI”, “PIN” and “Comment”</translation>
    </message>
    <message>
        <location line="+125"/>
        <source>Через сервер №%1 с адресом «%2:%3» в текущей конфигурации подключены устройства (всего: %4). Удалить сервер вместе с ними?</source>
        <translation>Devices are connected through server no. %1 with the address “%2:%3” in the current configuration (%4 in all). Delete the server together with them?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Удалить сервер и его устройства</source>
        <translation>Delete the server and its devices</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Прежде чем добавлять устройство, надо добавить в конфигурацию сервер, через который будет осуществляться доступ к этому устройству.</source>
        <translation>Before adding a device, add to the configuration the server through which the device is reached.</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Удалить из списка устройств выделенные устройства (всего: %1)?</source>
        <translation>Delete the selected devices from the device list (%1 in all)?</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Смена сервера</source>
        <translation>Change of server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Сервер, через который будут подключены выделенные устройства (всего: %1):</source>
        <translation>The server through which the selected devices are to be reached (%1 in all):</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Удалить устройство с IMEI=%1 из списка устройств, подключенных через сервер с адресом «%2» и номером порта %3?</source>
        <translation>Delete the device with IMEI=%1 from the list of devices connected through the server with the address “%2” and port %3?</translation>
    </message>
    <message>
        <location line="-45"/>
        <source>Импорт устройств из таблицы</source>
        <translation>Import devices from a table</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Таблицы CSV (*.csv *.txt);;Все файлы (*)</source>
        <translation>CSV tables (*.csv *.txt);;All files (*)</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>… и ещё строк с ошибками: %1.</source>
        <translation>… and %1 more lines with errors.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>В файле «%1» нет ни одного устройства, которое можно добавить в конфигурацию.</source>
        <translation>The file “%1” holds no device that can be added to the configuration.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>В файле «%1» устройств для добавления: %2 (новых серверов: %3), пропущено строк: %4.</source>
        <translation>Devices to add from the file “%1”: %2 (new servers: %3), lines skipped: %4.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Добавить устройства в конфигурацию?</source>
        <translation>Add the devices to the configuration?</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Импорт устройств</source>
        <translation>Import devices</translation>
    </message>
</context>
<context>
    <name>EditDeviceDialog</name>
    <message>
        <location filename="../ui/editdevicedialog.ui" line="+14"/>
        <location filename="../ui/editdevicedialog.cpp" line="+55"/>
        <source>Добавление нового устройства</source>
        <translation>Adding a new device</translation>
    </message>
    <message>
        <location line="+21"/>
        <location filename="../ui/editdevicedialog.cpp" line="+1"/>
        <source>Новое устройство</source>
        <translation>New device</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Сервер:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>IMEI:</source>
        <translation>IMEI:</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>PIN:</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Комментарий:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Устройства на сервере</source>
        <translation>Devices on the server</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Обновить список устройств на сервере</source>
        <translation>Refresh the list of devices on the server</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Обновить список устройств</source>
        <translation>Refresh the device list</translation>
    </message>
    <message>
        <location line="+11"/>
        <location filename="../ui/editdevicedialog.cpp" line="+87"/>
        <source>Текущее количество устройств, подключенных к серверу</source>
        <translation>Devices linked to the server now</translation>
    </message>
    <message>
        <location line="+54"/>
        <source>Выбрать все</source>
        <translation>Select all</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Убрать все</source>
        <translation>Deselect all</translation>
    </message>
    <message>
        <location filename="../ui/editdevicedialog.cpp" line="-88"/>
        <source>Изменение параметров устройства</source>
        <translation>Editing the device</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Изменение устройства</source>
        <translation>Edit device</translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+78"/>
        <source>Выбрано %n устройство|Выбрано %n устройства|Выбрано %n устройств</source>
        <translation>%n device selected|%n devices selected</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>(показаны первые %1)</source>
        <translation>(the first %1 shown)</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Сервер</source>
        <translation>Server</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Введён IMEI %1, и в списке отмечены устройства. Добавляются либо отмеченные устройства, либо одно устройство по IMEI: очистите поле IMEI или снимите отметки.</source>
        <translation>IMEI %1 is typed and devices are ticked in the list. Either the ticked devices or one device by its IMEI are added: clear the IMEI field or untick the devices.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Пропущено устройств, которые уже есть в конфигурации: %1.</source>
        <translation>Devices skipped because the configuration already has them: %1.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+14"/>
        <source>Добавление</source>
        <translation>Adding devices</translation>
    </message>
    <message>
        <location line="-39"/>
        <location line="+53"/>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <location line="-23"/>
        <source>Вы действительно хотите добавить в конфигурацию %n устройство?|Вы действительно хотите добавить в конфигурацию %n устройства?|Вы действительно хотите добавить в конфигурацию %n устройств?</source>
        <translation>Do you really want to add %n device to the configuration?|Do you really want to add %n devices to the configuration?</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>PIN-код не указан: устройства будут добавлены с пустым PIN-кодом.</source>
        <translation>No PIN given: the devices will be added with an empty PIN.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>IMEI</source>
        <translation>IMEI</translation>
    </message>
</context>
<context>
    <name>EditServerDialog</name>
    <message>
        <location filename="../ui/editserverdialog.ui" line="+14"/>
        <location filename="../ui/editserverdialog.cpp" line="+48"/>
        <source>Добавление нового сервера</source>
        <translation>Adding a new server</translation>
    </message>
    <message>
        <location line="+21"/>
        <location filename="../ui/editserverdialog.cpp" line="+1"/>
        <source>Новый сервер</source>
        <translation>New server</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Адрес:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>с авторизацией</source>
        <translation>with authorisation</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Логин:</source>
        <translation>Login:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Пароль:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Описание:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <location filename="../ui/editserverdialog.cpp" line="-12"/>
        <source>Изменение параметров сервера</source>
        <translation>Editing the server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Изменение сервера</source>
        <translation>Edit server</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Логин</source>
        <translation>Login</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Логин «%1» слишком длинный: в кодировке UTF-8 он занимает %2 байт, а сервер принимает логин не длиннее %3 байт.</source>
        <translation>The login “%1” is too long: in UTF-8 it takes %2 bytes, and the server accepts a login of at most %3 bytes.</translation>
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
    <name>FailedDevicesDialog</name>
    <message>
        <location filename="../ui/devicetabledialog.cpp" line="+39"/>
        <location filename="../ui/fleetdialog.cpp" line="+400"/>
        <source>Фильтр:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <location line="+9"/>
        <location filename="../ui/fleetdialog.cpp" line="+8"/>
        <source>все поля</source>
        <translation>all fields</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Сохранить устройства в конфигурацию</source>
        <translation>Save the devices as a configuration</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Сохранить в CSV</source>
        <translation>Save as CSV</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Записать строчки, показанные в таблице, в файл CSV (например, для
электронной таблицы): UTF-8, поля через запятую.</source>
        <translation>Write the rows shown in the table into a CSV file (for example, for
a spreadsheet): UTF-8, fields separated by commas.</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>В какой файл записать таблицу?</source>
        <translation>Which file should the table be written to?</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../ui/preflightdialog.cpp" line="+136"/>
        <source>Файлы CSV (*.csv);;Все файлы (*.*)</source>
        <translation>CSV files (*.csv);;All files (*.*)</translation>
    </message>
    <message>
        <location filename="../ui/config_files.cpp" line="+136"/>
        <source>Не удалось записать файл «%1»: %2.</source>
        <translation>Could not write the file “%1”: %2.</translation>
    </message>
    <message>
        <location filename="../ui/faileddevicesdialog.cpp" line="+22"/>
        <source>Ошибки</source>
        <translation>Errors</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Пропущенные устройства</source>
        <translation>Skipped devices</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Причина пропуска</source>
        <translation>Reason for skipping</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>В этом столбце отображается, почему файл не посылался
соответствующему устройству (прочитанные с него модель или версия).</source>
        <translation>This column shows why the device was sent no file
(the model or the version read from it).</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Устройства с ошибками</source>
        <translation>Devices with errors</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Неудачи по классам и причинам (щелчок по строчке оставляет в таблице только её устройства, повторный щелчок показывает все):</source>
        <translation>Failures by class and reason (clicking a line keeps only its devices in the table, clicking it again shows them all):</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>Устройства, которым файл не посылался</source>
        <translation>Devices that were sent no file</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Пропущенные устройства по причинам (щелчок по строчке оставляет в таблице только её устройства, повторный щелчок показывает все):</source>
        <translation>Skipped devices by reason (clicking a line keeps only its devices in the table, clicking it again shows them all):</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Класс и причина</source>
        <translation>Class and reason</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Устройств</source>
        <translation>Devices</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Сервер %1 (%2:%3)</source>
        <translation>Server %1 (%2:%3)</translation>
    </message>
    <message>
        <location line="-70"/>
        <source>Сообщение об ошибке</source>
        <translation>Error message</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>В этом столбце отображается причина, по которой работа с
соответствующим устройством завершилась неудачно.</source>
        <translation>This column shows why the work with the device
failed.</translation>
    </message>
</context>
<context>
    <name>FleetDialog</name>
    <message>
        <location filename="../ui/fleetdialog.cpp" line="-323"/>
        <source>сбор информации</source>
        <translation>information collection</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>загрузка прошивки</source>
        <translation>firmware upload</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>загрузка настроек</source>
        <translation>settings upload</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>загрузка файла</source>
        <translation>file upload</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>закончена</source>
        <translation>finished</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>отменена</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>остановлена</source>
        <translation>stopped</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>не закончена</source>
        <translation>not finished</translation>
    </message>
    <message>
        <location line="+47"/>
        <location line="+233"/>
        <source>Сервер</source>
        <translation>Server</translation>
    </message>
    <message>
        <location line="-233"/>
        <location line="+233"/>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <location line="-232"/>
        <source>IMEI</source>
        <translation>IMEI</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+234"/>
        <source>Модель</source>
        <translation>Model</translation>
    </message>
    <message>
        <location line="-233"/>
        <location line="+234"/>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
    <message>
        <location line="-234"/>
        <location line="+235"/>
        <source>Версия модема</source>
        <translation>Modem version</translation>
    </message>
    <message>
        <location line="-234"/>
        <location line="+235"/>
        <source>Версия GNSS</source>
        <translation>GNSS version</translation>
    </message>
    <message>
        <location line="-235"/>
        <source>Версии прочитаны</source>
        <translation>Versions read</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Был на связи</source>
        <translation>Last online</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Последняя операция</source>
        <translation>Last operation</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+229"/>
        <location line="+71"/>
        <source>Исход</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <location line="-300"/>
        <location line="+230"/>
        <location line="+70"/>
        <source>Причина</source>
        <translation>Reason</translation>
    </message>
    <message>
        <location line="-299"/>
        <source>Время исхода</source>
        <translation>Outcome time</translation>
    </message>
    <message>
        <location line="+193"/>
        <location line="+3"/>
        <source>Парк устройств</source>
        <translation>Device fleet</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Выберите устройство, чтобы увидеть его историю.</source>
        <translation>Choose a device to see its history.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Событие</source>
        <translation>Event</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+56"/>
        <source>Операция</source>
        <translation>Operation</translation>
    </message>
    <message>
        <location line="-24"/>
        <source>Выделить в конфигурации</source>
        <translation>Select in configuration</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Выделить в таблице конфигурации её устройства, показанные здесь
(по адресу и порту сервера и IMEI).</source>
        <translation>Select the configuration&apos;s devices shown here in its table
(by server address and port and IMEI).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Сохранить как конфигурацию…</source>
        <translation>Save as configuration…</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Записать конфигурацию из тех её устройств, которые показаны здесь
(по адресу и порту сервера и IMEI), с её серверами и настройками.</source>
        <translation>Write a configuration of those of its devices that are shown here
(by server address and port and IMEI), with its servers and settings.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Устройства</source>
        <translation>Devices</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Начало</source>
        <translation>Started</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Конец</source>
        <translation>Ended</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>CRC32</source>
        <translation>CRC32</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Часть</source>
        <translation>Shard</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Состояние</source>
        <translation>State</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+13"/>
        <source>Устройств</source>
        <translation>Devices</translation>
    </message>
    <message>
        <location line="-13"/>
        <source>Успешно</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Отказ</source>
        <translation>Refused</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Нет связи</source>
        <translation>Not reached</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Не начаты</source>
        <translation>Not started</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Компьютер</source>
        <translation>Computer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Журнал</source>
        <translation>Journal</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Выберите работу, чтобы увидеть её неудачи по причинам.</source>
        <translation>Choose a run to see its failures by reason.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Работы</source>
        <translation>Runs</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Обновить</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location line="+76"/>
        <source>Показано устройств: %1 из %2.</source>
        <translation>Devices shown: %1 of %2.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>История трекера %1 (на всех серверах, от старых событий к новым):</source>
        <translation>History of tracker %1 (on every server, oldest first):</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>исход</source>
        <translation>outcome</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>показания</source>
        <translation>reading</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Неудачи работы по причинам:</source>
        <translation>The run&apos;s failures by reason:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>В этой работе неудач нет.</source>
        <translation>This run has no failures.</translation>
    </message>
    <message>
        <location line="+35"/>
        <location line="+24"/>
        <source>Ни одно из показанных устройств не входит в текущую конфигурацию (устройства сопоставляются по адресу и порту сервера и IMEI).</source>
        <translation>None of the devices shown is in the current configuration (devices are matched by server address and port and IMEI).</translation>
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
        <location filename="../ui/mainwindow.cpp" line="+115"/>
        <location line="+17"/>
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
        <location line="+17"/>
        <source>Парк устройств</source>
        <translation>Device fleet</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>история и выборка</source>
        <translation>history and selection</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.cpp" line="-59"/>
        <source>:/images/Zelvo_logo.png</source>
        <translation>:/images/Zelvo_logo.png</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>без имени</source>
        <translation>untitled</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Новая конфигурация</source>
        <translation>New configuration</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>В конфигурации «%1» есть несохранённые изменения. Сохранить их?</source>
        <translation>The configuration “%1” has unsaved changes. Save them?</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Не сохранять</source>
        <translation>Don&apos;t save</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <location line="+133"/>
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
    <message>
        <location line="+49"/>
        <source>Через заданный вами фильтр проходят только %1 из %2 устройств.</source>
        <translation>Only %1 of %2 devices pass the filter you set.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Рассылка выполняется по всем устройствам конфигурации, а не только по прошедшим через фильтр. Чтобы перейти к рассылке, уберите фильтр.</source>
        <translation>An operation works on every device of the configuration, not only on those that pass the filter. Remove the filter to go to the operations.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>В файл записывается вся конфигурация, а не только устройства, прошедшие через фильтр. Чтобы сохранить конфигурацию, уберите фильтр.</source>
        <translation>The whole configuration is written to the file, not only the devices that pass the filter. Remove the filter to save the configuration.</translation>
    </message>
</context>
<context>
    <name>OnlineDevicesDialog</name>
    <message>
        <location filename="../ui/onlinedevicesdialog.cpp" line="+10"/>
        <source>Устройства на связи</source>
        <translation>Online devices</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Имя на сервере</source>
        <translation>Name on the server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>В этом столбце отображается имя, под которым сервер сообщил
об устройстве при проверке.</source>
        <translation>This column shows the name under which the server reported
the device during the check.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Устройства, которые сейчас на связи</source>
        <translation>Devices that are online now</translation>
    </message>
</context>
<context>
    <name>Open_files</name>
    <message>
        <location filename="../app/open_files.cpp" line="+56"/>
        <source>Одновременных соединений можно открыть не более: %1 (ограничение числа открытых файлов процесса: %2, жесткое ограничение: %3; нужно: %4). Рассылка пойдет с этим числом соединений. Чтобы открыть больше, поднимите ограничение числа открытых файлов (ulimit -n в оболочке, LimitNOFILE= в службе systemd, nofile в /etc/security/limits.conf) или уменьшите «Количество одновременных закачек».</source>
        <translation>At most this many connections can be open at once: %1 (the process&apos;s open-file limit: %2, hard limit: %3; needed: %4). The operation runs with that many connections. To open more, raise the open-file limit (ulimit -n in the shell, LimitNOFILE= in a systemd service, nofile in /etc/security/limits.conf) or lower “Number of simultaneous transfers”.</translation>
    </message>
</context>
<context>
    <name>PilotDialog</name>
    <message>
        <location filename="../ui/pilotdialog.cpp" line="+15"/>
        <source>Пилотная волна</source>
        <translation>Pilot wave</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Волна %1 из %2</source>
        <translation>Wave %1 of %2</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Устройств</source>
        <translation>Devices</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Класс</source>
        <translation>Class</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Причина</source>
        <translation>Reason</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Продолжить кампанию на остальных устройствах?</source>
        <translation>Go on with the campaign on the other devices?</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Начать следующую волну?</source>
        <translation>Start the next wave?</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Продолжить кампанию</source>
        <translation>Go on with the campaign</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Остановить кампанию</source>
        <translation>Stop the campaign</translation>
    </message>
</context>
<context>
    <name>PreflightDialog</name>
    <message>
        <location filename="../ui/preflightdialog.cpp" line="-110"/>
        <source>Проверено серверов: %1 из %2.</source>
        <translation>Servers checked: %1 of %2.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Проверка перед операцией</source>
        <translation>Pre-flight check</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Результат проверки</source>
        <translation>Result of the check</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Только устройства на связи</source>
        <translation>Online devices only</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Показать устройства, которые сейчас на связи, чтобы сохранить
их в новую конфигурацию (например, для операции только над ними).</source>
        <translation>Show the devices that are online now, to save them as a new
configuration (for example, for an operation on them only).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Сохранить в CSV</source>
        <translation>Save as CSV</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Записать по строке на устройство в файл CSV: адрес, порт, IMEI,
на связи yes/no/unknown, имя от сервера, в конфигурации yes/no.</source>
        <translation>Write one line per device to a CSV file: address, port, IMEI,
online yes/no/unknown, the name the server reports, configured yes/no.</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>В какой файл записать результат проверки?</source>
        <translation>Which file should the result of the check be written to?</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Проверка серверов</source>
        <translation>Checking the servers</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Отменить</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ProcessDialog</name>
    <message>
        <location filename="../ui/processdialog.ui" line="+14"/>
        <source>Рассылка</source>
        <translation>Operation</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Идет рассылка</source>
        <translation>Operation in progress</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+16"/>
        <source>font-weight: bold; font-size: 12pt;</source>
        <translation>font-weight: bold; font-size: 12pt;</translation>
    </message>
    <message>
        <location line="-9"/>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>0:00</source>
        <translation>0:00</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>font-size: 12pt;</source>
        <translation>font-size: 12pt;</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Завершено</source>
        <translation>Progress</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Идет установка соединения:</source>
        <translation>Connecting:</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+23"/>
        <location line="+23"/>
        <location line="+23"/>
        <location line="+23"/>
        <location line="+23"/>
        <location line="+23"/>
        <location line="+23"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location line="-145"/>
        <source>Соединений с серверами:</source>
        <translation>Server connections:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Устройств подключено:</source>
        <translation>Devices linked:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Успешная авторизация:</source>
        <translation>Authorised:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Успешно:</source>
        <translation>Succeeded:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Неудачно:</source>
        <translation>Failed:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Повторных попыток:</source>
        <translation>Retries:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Ожидают повторной попытки:</source>
        <translation>Waiting to retry:</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Следующая попытка:</source>
        <translation>Next attempt:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>00:00:00</source>
        <translation>00:00:00</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Устройств обработано %v / %m</source>
        <translation>Devices processed: %v / %m</translation>
    </message>
    <message>
        <location filename="../ui/processdialog.cpp" line="+70"/>
        <source>Сбор информации</source>
        <translation>Information collection</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Идет сбор информации</source>
        <translation>Collecting information</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ход сбора информации</source>
        <translation>Collection progress</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ход рассылки</source>
        <translation>Progress</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+149"/>
        <source>Идет пилотная волна</source>
        <translation>Pilot wave in progress</translation>
    </message>
    <message>
        <location line="-15"/>
        <source>Пауза перед волной %1 из %2</source>
        <translation>Pause before wave %1 of %2</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Идет волна %1 из %2</source>
        <translation>Wave %1 of %2 under way</translation>
    </message>
    <message>
        <location line="-83"/>
        <source>Пропущено (файл не посылался):</source>
        <translation>Skipped (no file sent):</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Проверка версии %1</source>
        <translation>Version check %1</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Загружено:</source>
        <translation>Uploaded:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Подтверждено:</source>
        <translation>Confirmed:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Не подтверждено:</source>
        <translation>Unverified:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ожидают подтверждения:</source>
        <translation>Awaiting confirmation:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Окно проверки закроется через:</source>
        <translation>Check window closes in:</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Проверено устройств %v / %m</source>
        <translation>Devices verified: %v / %m</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Волна %1 из %2: проверка версии</source>
        <translation>Wave %1 of %2: version check</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Волна %1 из %2: ожидание запуска устройств</source>
        <translation>Wave %1 of %2: waiting to start the devices</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Пилотная волна: проверка версии</source>
        <translation>Pilot wave: version check</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Идет проверка версии</source>
        <translation>Version check in progress</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Пилотная волна: ожидание запуска устройств</source>
        <translation>Pilot wave: waiting to start the devices</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Ожидание запуска устройств</source>
        <translation>Waiting to start the devices</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Волна %1 из %2 начнётся через %3</source>
        <translation>Wave %1 of %2 starts in %3</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Окно рассылки %1 закрыто: запуск устройств в %2, через %3</source>
        <translation>The daily window %1 is closed: devices start at %2, in %3</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Запуск устройств в %1, через %2</source>
        <translation>Devices start at %1, in %2</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Время окончания %1, через %2</source>
        <translation>End time %1, in %2</translation>
    </message>
    <message>
        <location line="+173"/>
        <source>Кампания остановлена аварийной остановкой (%1)</source>
        <translation>Campaign stopped by the emergency stop (%1)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Кампания остановлена после волны %1 из %2</source>
        <translation>The campaign was stopped after wave %1 of %2</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Кампания остановлена после пилотной волны</source>
        <translation>Campaign stopped after the pilot wave</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Рассылка завершена</source>
        <translation>Operation finished</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Сбор информации завершён</source>
        <translation>Information collection finished</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Вся кампания: успешно %1 из %n устройства|Вся кампания: успешно %1 из %n устройств|Вся кампания: успешно %1 из %n устройств</source>
        <translation>Whole campaign: %1 of %n device succeeded|Whole campaign: %1 of %n devices succeeded</translation>
    </message>
    <message>
        <location line="-24"/>
        <source>Кампания остановлена: наступило время окончания %1</source>
        <translation>The campaign has stopped: its end time %1 has come</translation>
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
        <location filename="../ui/programsettingsdialog.cpp" line="+16"/>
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
        <location line="+38"/>
        <source>Ничего не изменилось.
Если вы не хотите ничего менять, закройте диалог кнопкой «Отмена».</source>
        <translation>Nothing has changed.
If you do not want to change anything, close the dialog with the “Cancel” button.</translation>
    </message>
</context>
<context>
    <name>QAbstractTableModel</name>
    <message>
        <location filename="../protocol/enumerated.cpp" line="+20"/>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>ServerBlock</name>
    <message>
        <location filename="../ui/serverblock.cpp" line="+46"/>
        <source>Сервер %1</source>
        <translation>Server %1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Изменить или удалить сервер</source>
        <translation>Edit or remove the server</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Изменить</source>
        <translation>Edit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Без авторизации</source>
        <translation>No authorisation</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Описание:</source>
        <translation>Description:</translation>
    </message>
</context>
<context>
    <name>Table_devices</name>
    <message>
        <location filename="../ui/table_devices.cpp" line="+195"/>
        <source>Прежде, чем нажимать эту кнопку, надо выбрать строчку в списке устройств (например, щёлкнуть её левой кнопкой мыши).</source>
        <translation>Before pressing this button, select a row in the device list (for example, click it with the left mouse button).</translation>
    </message>
    <message>
        <location line="+121"/>
        <source>Текст был скопирован в системный буфер, однако, из-за неожиданных ошибок (см. файл журнала) в нём пропущена информация по %n устройству.|Текст был скопирован в системный буфер, однако, из-за неожиданных ошибок (см. файл журнала) в нём пропущена информация по %n устройствам.|Текст был скопирован в системный буфер, однако, из-за неожиданных ошибок (см. файл журнала) в нём пропущена информация по %n устройствам.</source>
        <translation>The text was copied to the clipboard, but because of unexpected errors (see the log file) it lacks the information about %n device.|The text was copied to the clipboard, but because of unexpected errors (see the log file) it lacks the information about %n devices.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Из-за неожиданных ошибок (см. файл журнала) не удалось сформировать описание устройства для выдачи в системный буфер.</source>
        <translation>Because of unexpected errors (see the log file) the description of the device for the clipboard could not be made.</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Добавить комментарий</source>
        <translation>Add a comment</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Комментарий:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>изменить комментарий</source>
        <translation>edit the comment</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>копировать все строчки, прошедшие через фильтр (столбцы через табуляцию)</source>
        <translation>copy all rows that pass the filter (tab-separated columns)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>копировать всю таблицу (столбцы через табуляцию)</source>
        <translation>copy the whole table (tab-separated columns)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>копировать выделенные строчки (столбцы через табуляцию)</source>
        <translation>copy the selected rows (tab-separated columns)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>копировать эту строчку (столбцы через табуляцию)</source>
        <translation>copy this row (tab-separated columns)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>копировать эту ячейку</source>
        <translation>copy this cell</translation>
    </message>
</context>
<context>
    <name>campaign</name>
    <message>
        <location filename="../operations/campaign.cpp" line="-131"/>
        <source>Параметр %1 принимает число от %2 до %3.</source>
        <translation>The %1 option takes a number from %2 to %3.</translation>
    </message>
    <message>
        <location line="+69"/>
        <source>Укажите либо %1, либо %2.</source>
        <translation>Give either %1 or %2.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+14"/>
        <source>Параметр %1 используется только с %2.</source>
        <translation>The %1 option is used only with %2.</translation>
    </message>
    <message>
        <location line="-3"/>
        <location filename="../cli/command_preflight.cpp" line="-4"/>
        <source>Для операции %1 нужен параметр %2.</source>
        <translation>The %1 operation needs the %2 option.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Срок %1 должен быть больше, чем %2, и оба больше нуля.</source>
        <translation>%1 must be longer than %2, and both above zero.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Параметр %1 принимает K/N: число частей N от 1 до %2 и номер части K от 1 до N.</source>
        <translation>The %1 option takes K/N: the number of slices N from 1 to %2 and the slice K from 1 to N.</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>Параметры %1 и %2 используются только при закачке.</source>
        <translation>%1 and %2 apply to uploads only.</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Пилотная волна и волны не задаются вместе: пилотная волна - это одна волна.</source>
        <translation>A pilot wave and waves are not given together: a pilot wave is one wave.</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <location filename="../cli/command_check.cpp" line="+15"/>
        <source>Проверить файл конфигурации и показать, что в нём.</source>
        <translation>Check a configuration file and show what it holds.</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/command_fleet.cpp" line="+274"/>
        <location filename="../cli/command_preflight.cpp" line="-83"/>
        <location filename="../cli/command_run.cpp" line="+980"/>
        <source>Файл конфигурации.</source>
        <translation>Configuration file.</translation>
    </message>
    <message>
        <location filename="../cli/command_convert.cpp" line="+15"/>
        <source>Прочитать файл конфигурации (обычный или зашифрованный) и записать его заново: обычным текстом или зашифрованным.</source>
        <translation>Read a configuration file (plain or encrypted) and write it anew: as plain text or encrypted.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Исходный файл.</source>
        <translation>Source file.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Новый файл; &quot;-&quot; - вывести текст (без BOM) на стандартный вывод.</source>
        <translation>New file; &quot;-&quot; writes the text (without BOM) to standard output.</translation>
    </message>
    <message>
        <location filename="../cli/command_enumerate.cpp" line="+54"/>
        <source>Показать устройства, подключенные к серверу: IMEI и имя через табуляцию.</source>
        <translation>Show the devices connected to a server: IMEI and name separated by a tab.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Адрес и порт сервера.</source>
        <translation>Server address and port.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Логин на сервере (пароль - из --password-file).</source>
        <translation>Login on the server (the password comes from --password-file).</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Сервер надо указать в виде АДРЕС:ПОРТ, например 127.0.0.1:5000.</source>
        <translation>Give the server as ADDRESS:PORT, for example 127.0.0.1:5000.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Пароль на сервере</source>
        <translation>Server password</translation>
    </message>
    <message>
        <location filename="../cli/config_io.cpp" line="+21"/>
        <source>Файл «%1» зашифрован, а пароль не подошёл.</source>
        <translation>The file “%1” is encrypted, and the password does not fit.</translation>
    </message>
    <message>
        <location filename="../cli/command_run.cpp" line="-1066"/>
        <source>соединяются %1, соединений %2, подключено %3, авторизовано %4, успешно %5, неудачно %6, повторов %7, ожидают %8</source>
        <translation>connecting %1, connections %2, linked %3, authorised %4, succeeded %5, failed %6, retries %7, waiting %8</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>следующая попытка через %1</source>
        <translation>next attempt in %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>осталось около %1</source>
        <translation>about %1 left</translation>
    </message>
    <message>
        <location filename="../cli/run_journal.cpp" line="+63"/>
        <source>Не получится записать файл «%1» (параметр --%2): %3. Операция не начата.</source>
        <translation>Cannot write the file “%1” (option --%2): %3. The operation has not started.</translation>
    </message>
    <message>
        <location filename="../cli/output_files.cpp" line="+56"/>
        <source>Не получится записать файл «%1» (параметр %2): %3. Операция не начата.</source>
        <translation>Cannot write the file “%1” (%2): %3. The operation has not started.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>это папка</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>это не обычный файл, не символьное устройство и не именованный канал</source>
        <translation>it is neither a regular file, nor a character device, nor a named pipe</translation>
    </message>
    <message>
        <location line="+94"/>
        <location line="+26"/>
        <source>Не удалось записать файл «%1»: %2.</source>
        <translation>Could not write the file “%1”: %2.</translation>
    </message>
    <message>
        <location line="-89"/>
        <source>«%1» (%2) и «%3» (%4) - один и тот же файл: записав одно, программа потеряла бы другое. Операция не начата.</source>
        <translation>“%1” (%2) and “%3” (%4) are the same file: writing one would lose the other. The operation has not started.</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Стандартный вывод закрыт: программа, которая его читала, завершилась.</source>
        <translation>Standard output is closed: the program that read it has ended.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Не удалось записать на стандартный вывод: %1.</source>
        <translation>Could not write to standard output: %1.</translation>
    </message>
    <message>
        <location filename="../cli/config_io.cpp" line="+25"/>
        <location line="+8"/>
        <source>Не удалось сформировать текст конфигурации.</source>
        <translation>Could not make the configuration text.</translation>
    </message>
    <message>
        <location filename="../cli/command_preflight.cpp" line="-7"/>
        <source>Проверить перед операцией: отвечают ли серверы, принимают ли логин и какие устройства на связи.</source>
        <translation>Check before an operation: do the servers answer, do they accept the login, which devices are online.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Проверить и файл для загрузки: размер и CRC-32.</source>
        <translation>Also check the file to upload: its size and CRC-32.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Имя файла на устройстве (с --upload; по умолчанию - из конфигурации).</source>
        <translation>File name on the device (with --upload; by default the configuration&apos;s).</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>Операция, для которой файл (с --upload): upload-firmware, upload-settings или upload; имя на устройстве - то, которое даст ей run.</source>
        <translation>The operation the file is for (with --upload): upload-firmware, upload-settings or upload; the device file name is the one run gives it.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Записать по строке на устройство в CSV: адрес, порт, IMEI, на связи yes/no/unknown, имя от сервера, в конфигурации yes/no (- для стандартного вывода).</source>
        <translation>Write one line per device as CSV: address, port, IMEI, online yes/no/unknown, the name the server reports, configured yes/no (- for standard output).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Записать конфигурацию только из устройств, которые на связи.</source>
        <translation>Write a configuration of only the devices that are online.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Записать конфигурацию только из устройств, которые не на связи (и устройств серверов, которые не ответили).</source>
        <translation>Write a configuration of only the devices that are offline (and of the devices of servers that did not answer).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Пример (демонстрационный симулятор запущен, см. README):</source>
        <translation>Example (with the demo simulator running, see README):</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Код возврата: 0 - все серверы ответили и приняли логин, 1 - нет, 2 - ошибка в параметрах, файле конфигурации или файле для загрузки.</source>
        <translation>Exit status: 0 when every server answered and accepted its login, 1 otherwise, 2 for an error in the options, the configuration file or the upload file.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Параметр --device-name задают вместе с --upload.</source>
        <translation>The option --device-name goes with --upload.</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Файл «%1»: %2 байт, CRC-32 %3, имя на устройстве «%4».</source>
        <translation>File &quot;%1&quot;: %2 bytes, CRC-32 %3, device file name &quot;%4&quot;.</translation>
    </message>
    <message>
        <location line="-36"/>
        <source>Параметр --operation задают вместе с --upload: upload-firmware, upload-settings или upload.</source>
        <translation>--operation goes with --upload: upload-firmware, upload-settings or upload.</translation>
    </message>
    <message>
        <location filename="../cli/command_run.cpp" line="+1030"/>
        <source>Выполнить операцию над всеми устройствами конфигурации.</source>
        <translation>Run an operation on all devices of a configuration.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>restart | gnss-cold-start | clear-black-box | factory-reset | collect | upload-firmware FILE | upload-settings FILE | upload FILE --device-name NAME</source>
        <translation>restart | gnss-cold-start | clear-black-box | factory-reset | collect | upload-firmware FILE | upload-settings FILE | upload FILE --device-name NAME</translation>
    </message>
    <message>
        <location line="-868"/>
        <source>Имя файла на устройстве (для upload).</source>
        <translation>File name on the device (for upload).</translation>
    </message>
    <message>
        <location line="-180"/>
        <source>, пропущено %1</source>
        <translation>, skipped %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>запуск устройств в %1, через %2</source>
        <translation>devices start at %1, in %2</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>проверка версии: загружено %1, подтверждено %2, ожидают подтверждения %3</source>
        <translation>version check: uploaded %1, confirmed %2, awaiting confirmation %3</translation>
    </message>
    <message>
        <location line="+138"/>
        <source>Подтвердить clear-black-box или factory-reset.</source>
        <translation>Confirm clear-black-box or factory-reset.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Повторять неудачные устройства с периодом N минут (1..60), по одной попытке.</source>
        <translation>Retry failed devices every N minutes (1..60), one attempt each time.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Повторять неудачные устройства с периодом N часов (1..60).</source>
        <translation>Retry failed devices every N hours (1..60).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Попыток за период при --retry-hours (1..10, с интервалом 1 минута).</source>
        <translation>Attempts per period with --retry-hours (1..10, 1 minute apart).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Сколько устройств обслуживать одновременно (вместо значения из конфигурации).</source>
        <translation>How many devices to serve at the same time (instead of the configuration&apos;s value).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Записать результаты по устройствам в CSV-файл (&quot;-&quot; - на стандартный вывод).</source>
        <translation>Write the results per device into a CSV file (&quot;-&quot; for standard output).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Вид результатов: csv (по умолчанию) или table (выровненная таблица для чтения).</source>
        <translation>Form of the results: csv (the default) or table (an aligned table for reading).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Сначала пилотная волна из N устройств или P% устройств (поровну с каждого сервера, одна попытка); кампания продолжается, только если доля отказов в ней не выше --pilot-max-refused.</source>
        <translation>First a pilot wave of N devices or P% of the devices (each server its share, one pass); the campaign goes on only if its share of refusals is at most --pilot-max-refused.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Допустимая доля отказов среди достигнутых устройств пилотной волны (0% по умолчанию).</source>
        <translation>Share of refusals allowed among the reached devices of the pilot wave (default 0%).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Аварийная остановка: когда доля отказов выше P% (считая от --after N устройств с отказом или успехом).</source>
        <translation>Emergency stop: when the share of refusals is above P% (once --after N devices have refused or succeeded).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Аварийная остановка действует после N устройств с отказом или успехом.</source>
        <translation>The emergency stop applies after N devices have refused or succeeded.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Начинать не более N устройств в минуту, равномерно (1..60000).</source>
        <translation>Start at most N devices per minute, evenly spaced (1..60000).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Нарастающая скорость: сначала START устройств в минуту, после каждых EVERY успешных скорость умножается на FACTOR (не выше --max-per-minute).</source>
        <translation>A rising rate: START devices a minute at first, multiplied by FACTOR after every EVERY successes (never above --max-per-minute).</translation>
    </message>
    <message>
        <location line="+73"/>
        <source>Закачка: сначала прочитать версию основной прошивки (датчик 2); устройству, на котором уже эта версия, файл не посылать.</source>
        <translation>Upload: first read the main firmware version (sensor 2); send no file to a device already at this version.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Закачка: сначала прочитать модель (датчик 1); устройству другой модели файл не посылать.</source>
        <translation>Upload: first read the model (sensor 1); send no file to a device of another model.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Закачка с --target-version: проверить каждое устройство, принявшее файл, пока оно не вернётся с этой версией (иначе класс unverified).</source>
        <translation>Upload with --target-version: check every device that accepted the file until it comes back with this version (class unverified otherwise).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Первая проверка через этот срок после закачки и далее с тем же интервалом (по умолчанию 2m).</source>
        <translation>First check this long after the upload, then at the same interval (default 2m).</translation>
    </message>
    <message>
        <location line="-58"/>
        <source>Волны: нарастающие доли или числа устройств через запятую (например, 1%,10%,50%,100%). Устройства волны берутся с каждого сервера пропорционально, по хешу сервера и IMEI с зерном --seed; после каждой волны, кроме последней, - проверка --wave-max-refused.</source>
        <translation>Waves: cumulative shares or numbers of devices separated by commas (for example, 1%,10%,50%,100%). A wave&apos;s devices are taken from every server in proportion, by a hash of the server and the IMEI with the seed --seed; after every wave but the last, the --wave-max-refused gate.</translation>
    </message>
    <message>
        <location line="+63"/>
        <source>Сколько ждать возвращения устройства после закачки (по умолчанию 30m); DURATION - число с s, m или h.</source>
        <translation>How long to wait for a device to come back after the upload (default 30m); DURATION is a number with s, m or h.</translation>
    </message>
    <message>
        <location line="+308"/>
        <source>Параметру %1 нужна версия.</source>
        <translation>%1 needs a version.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Параметр %1 принимает коды моделей от 0 до 255 через запятую.</source>
        <translation>%1 takes model codes from 0 to 255 separated by commas.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Параметр %1 используется только с %2.</source>
        <translation>The %1 option is used only with %2.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Параметр %1 принимает срок: целое число и s, m или h (например, 90s, 2m, 1h).</source>
        <translation>%1 takes a duration: a whole number and s, m or h (for example 90s, 2m, 1h).</translation>
    </message>
    <message>
        <location line="+359"/>
        <source>Не подтверждено: %1</source>
        <translation>Unverified: %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Пропущено (файл не посылался): %1</source>
        <translation>Skipped (no file sent): %1</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Проверенная закачка прошивки (демонстрационный симулятор запущен, см. README):</source>
        <translation>A verified firmware upload (the demo simulator running, see README):</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>В конце на стандартный поток ошибок выводятся неудачи по классам (отказ устройства, нет связи, отменено, не подтверждено) и причинам с числом устройств: всего и по каждому серверу. В CSV результатов столбец class: succeeded, refused, not-reached, cancelled, skipped (файл не посылался), unverified (прошивка не подтверждена) или awaiting.</source>
        <translation>At the end the failures go to standard error by class (refused by the device, not reached, cancelled, unverified) and reason with the number of devices: overall and per server. The results CSV has the column class: succeeded, refused, not-reached, cancelled, skipped (no file sent), unverified (the firmware not confirmed) or awaiting.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Код возврата 3: пилотная волна не прошла, волна не прошла проверку --wave-max-refused, сработала аварийная остановка или наступило время окончания --end-at (результаты записаны).</source>
        <translation>Exit status 3: the pilot wave failed, a wave failed the --wave-max-refused gate, the emergency stop fired or the end time --end-at came (the results are written).</translation>
    </message>
    <message>
        <location line="-850"/>
        <source>Начать не раньше этого местного времени (до него идёт отсчёт).</source>
        <translation>Start no earlier than this local time (with a countdown until then).</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Допустимая доля отказов среди достигнутых устройств волны (0% по умолчанию); иначе кампания останавливается после волны (код 3).</source>
        <translation>Share of refusals allowed among a wave&apos;s devices reached (0% by default); otherwise the campaign stops after the wave (status 3).</translation>
    </message>
    <message>
        <location line="-26"/>
        <source>Ежедневное окно (местное время, может переходить через полночь): вне его устройства не начинаются, начатые завершаются.</source>
        <translation>A daily window (local time, may cross midnight): no device starts outside it; devices under way finish.</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Пауза между волнами: число с единицей s, m или h (например, 15m).</source>
        <translation>Pause between waves: a number with the unit s, m or h (for example, 15m).</translation>
    </message>
    <message>
        <location line="-27"/>
        <source>В это местное время кампания останавливается, как при отмене (код возврата 3).</source>
        <translation>At this local time the campaign stops as a cancel does (exit code 3).</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Зерно выбора устройств волн (0..4294967295): то же зерно - те же волны. Без него зерно выбирается случайно и выводится.</source>
        <translation>Seed of the choice of the waves&apos; devices (0..4294967295): the same seed, the same waves. Without it a seed is drawn at random and printed.</translation>
    </message>
    <message>
        <location line="-27"/>
        <source>Повторять ли устройства, ответившие отказом (yes по умолчанию); no: повторяются только недоступные.</source>
        <translation>Whether devices that refused are retried (yes by default); no: only devices not reached are retried.</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Взять настройки кампании из файла плана (параметры в командной строке имеют приоритет); OPERATION и FILE тогда можно не указывать.</source>
        <translation>Take the campaign&apos;s settings from a plan file (options on the command line go over it); OPERATION and FILE may then be left out.</translation>
    </message>
    <message>
        <location line="-28"/>
        <source>Не больше N попыток на устройство за всю кампанию (1..1000).</source>
        <translation>At most N attempts per device over the whole campaign (1..1000).</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Записать настройки кампании в файл плана (JSON) и завершить работу, не обращаясь к устройствам.</source>
        <translation>Write the campaign&apos;s settings to a plan file (JSON) and end without contacting any device.</translation>
    </message>
    <message>
        <location line="+250"/>
        <source>Параметр %1 принимает %2.</source>
        <translation>The option %1 takes %2.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>START,FACTOR,EVERY: START от 1 до 60000 устройств в минуту, FACTOR от 1 до 100 (например, 2 или 1.5), EVERY от 1 до 999999</source>
        <translation>START,FACTOR,EVERY: START from 1 to 60000 devices a minute, FACTOR from 1 to 100 (for example 2 or 1.5), EVERY from 1 to 999999</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>местные дату и время &quot;YYYY-MM-DD HH:MM&quot;, существующие в этот день</source>
        <translation>a local date and time &quot;YYYY-MM-DD HH:MM&quot; that exists on that day</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>HH:MM-HH:MM (начало и конец окна различны, например 22:00-06:00)</source>
        <translation>HH:MM-HH:MM (the window&apos;s start and end differ, for example 22:00-06:00)</translation>
    </message>
    <message>
        <location line="+117"/>
        <source>Волны частей (--shard) совпадают только при одном зерне: задайте --seed (или план с ним) одинаково на всех машинах.</source>
        <translation>The shards&apos; waves (--shard) match only with one seed: give the same --seed (or a plan with one) on every machine.</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Параметр %1 принимает число с единицей s, m или h (например, 90s, 15m, 2h).</source>
        <translation>The option %1 takes a number with the unit s, m or h (for example, 90s, 15m, 2h).</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Параметр %1 принимает целое число от 0 до 4294967295.</source>
        <translation>The option %1 takes a whole number from 0 to 4294967295.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>План кампании записан в «%1».</source>
        <translation>The campaign plan was written to “%1”.</translation>
    </message>
    <message>
        <location line="+87"/>
        <source>Волны %1: устройств в них %2; зерно %3 (--seed %3 выберет те же устройства).</source>
        <translation>Waves %1: devices in them %2; seed %3 (--seed %3 picks the same devices).</translation>
    </message>
    <message>
        <location line="+143"/>
        <source>Кампания остановлена: наступило время окончания %1.</source>
        <translation>The campaign has stopped: its end time %1 has come.</translation>
    </message>
    <message>
        <location line="-83"/>
        <source>Пауза перед волной %1 из %2: осталось %3</source>
        <translation>Pause before wave %1 of %2: %3 left</translation>
    </message>
    <message>
        <location line="+157"/>
        <source>Безопасная кампания, примеры (демонстрационный симулятор запущен, см. README):</source>
        <translation>A safe campaign, examples (the demo simulator running, see README):</translation>
    </message>
    <message>
        <location line="-764"/>
        <source>Сохранить неудачные устройства как конфигурацию.</source>
        <translation>Save the failed devices as a configuration.</translation>
    </message>
    <message>
        <location line="-243"/>
        <source>Рассылка на устройства завершена: файл успешно передан на %n устройство.|Рассылка на устройства завершена: файл успешно передан на %n устройства.|Рассылка на устройства завершена: файл успешно передан на %n устройств.</source>
        <translation>The operation on the devices has finished: the file was delivered to %n device.|The operation on the devices has finished: the file was delivered to %n devices.</translation>
    </message>
    <message>
        <location line="+247"/>
        <source>Сохранить успешные устройства как конфигурацию.</source>
        <translation>Save the successful devices as a configuration.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Выполнить только K-ю из N частей устройств конфигурации. Устройство всегда попадает в одну и ту же часть (по IMEI и адресу сервера), так что N частей вместе дают каждое устройство ровно один раз.</source>
        <translation>Run only the K-th of N slices of the configuration&apos;s devices. A device always lands in the same slice (by its IMEI and its server&apos;s address), so the N slices together hold every device exactly once.</translation>
    </message>
    <message>
        <location filename="../cli/command_fleet.cpp" line="-237"/>
        <location filename="../cli/command_run.cpp" line="+725"/>
        <source>Примеры (демонстрационный симулятор запущен, см. README):</source>
        <translation>Examples (with the demo simulator running, see README):</translation>
    </message>
    <message>
        <location filename="../cli/command_run.cpp" line="-454"/>
        <source>Неизвестная операция «%1».</source>
        <translation>Unknown operation “%1”.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Операции «%1» нужны файл для закачки и файл конфигурации.</source>
        <translation>The operation “%1” needs a file to upload and a configuration file.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Операции «%1» нужен только файл конфигурации.</source>
        <translation>The operation “%1” needs only a configuration file.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Эта команда выполняется только с параметром --yes.</source>
        <translation>This command runs only with the --yes option.</translation>
    </message>
    <message>
        <location line="+73"/>
        <source>Параметр --format принимает csv или table.</source>
        <translation>The option --format takes csv or table.</translation>
    </message>
    <message>
        <location line="+120"/>
        <source>Часть %1/%2: устройств %3 из %4.</source>
        <translation>Slice %1/%2: %3 devices of %4.</translation>
    </message>
    <message>
        <location line="-11"/>
        <source>Пилотная волна (устройств: %1) не меньше всей кампании (устройств: %2): после неё не останется устройств, которые она защищает. Задайте --pilot меньше.</source>
        <translation>The pilot wave (devices: %1) is not smaller than the whole campaign (devices: %2): no device would be left for it to protect. Give a smaller --pilot.</translation>
    </message>
    <message>
        <location line="+77"/>
        <source>
Прерываем... (повторное нажатие Ctrl+C завершит программу сразу)</source>
        <translation>
Stopping... (press Ctrl+C again to quit at once)</translation>
    </message>
    <message>
        <location line="-22"/>
        <source>Пилотная волна больше заданной: устройств %1 вместо %2, потому что каждый сервер с устройствами даёт в неё хотя бы одно устройство.</source>
        <translation>The pilot wave is larger than asked: %1 devices instead of %2, because every server with devices gives it at least one device.</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>
Стандартный вывод закрыт: прерываем, остальные результаты будут записаны.</source>
        <translation>
Standard output is closed: stopping, the other outputs will be written.</translation>
    </message>
    <message>
        <location line="+102"/>
        <source>Аварийная остановка кампании (%1).</source>
        <translation>Emergency stop of the campaign (%1).</translation>
    </message>
    <message>
        <location filename="../cli/main.cpp" line="+48"/>
        <source>Использование: zelvo_tq_cli КОМАНДА [ПАРАМЕТРЫ]

Команды:
</source>
        <translation>Usage: zelvo_tq_cli COMMAND [OPTIONS]

Commands:
</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>
Справка по команде: zelvo_tq_cli КОМАНДА --help</source>
        <translation>
Help on a command: zelvo_tq_cli COMMAND --help</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Неизвестная команда «%1».</source>
        <translation>Unknown command “%1”.</translation>
    </message>
    <message>
        <location filename="../cli/cli_context.cpp" line="+33"/>
        <source>Не удалось прочитать файл пароля «%1»: %2.</source>
        <translation>Could not read the password file “%1”: %2.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Первая строка файла пароля «%1» слишком длинная: пароль должен быть не длиннее %2 байтов.</source>
        <translation>The first line of the password file “%1” is too long: a password must be at most %2 bytes long.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Первая строка файла нового пароля «%1» пуста. Чтобы записать файл без пароля, не указывайте параметр --new-password-file.</source>
        <translation>The first line of the new password file “%1” is empty. To write the file without a password, leave out the option --new-password-file.</translation>
    </message>
    <message>
        <location line="+60"/>
        <location line="+5"/>
        <source>Файл зашифрован, а спросить пароль негде (нет терминала). Укажите файл с паролем в параметре --password-file.</source>
        <translation>The file is encrypted, and there is no terminal to ask for the password. Give a file with the password in the --password-file option.</translation>
    </message>
    <message>
        <location filename="../cli/command.cpp" line="+13"/>
        <source>Пароль зашифрованного файла конфигурации или входа на сервер: первая строка файла.</source>
        <translation>Password of an encrypted configuration file or of the server login: the first line of the file.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Записывать файлы конфигурации зашифрованными паролем из первой строки файла.</source>
        <translation>Write configuration files encrypted with the password from the first line of the file.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Язык сообщений: ru или en (по умолчанию - язык, выбранный последним в окне программы).</source>
        <translation>Language of the messages: ru or en (default: the language last chosen in the program&apos;s window).</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Трассировать обмен с серверами в файл журнала.</source>
        <translation>Trace the exchange with the servers into the log file.</translation>
    </message>
    <message>
        <location line="+88"/>
        <source>Параметр --%1 задан больше одного раза.</source>
        <translation>The option --%1 is given more than once.</translation>
    </message>
    <message>
        <location line="-94"/>
        <source>Файл журнала (по умолчанию - $XDG_STATE_HOME/zelvo_tq_upload/zelvo_tq_upload.log, иначе ~/.local/state/zelvo_tq_upload/zelvo_tq_upload.log).</source>
        <translation>The log file (by default $XDG_STATE_HOME/zelvo_tq_upload/zelvo_tq_upload.log, else ~/.local/state/zelvo_tq_upload/zelvo_tq_upload.log).</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Показать эту справку.</source>
        <translation>Show this help.</translation>
    </message>
    <message>
        <location line="+78"/>
        <location filename="../cli/command_run.cpp" line="-393"/>
        <source>Неправильное количество аргументов.</source>
        <translation>Wrong number of arguments.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Параметр --lang принимает значения ru или en.</source>
        <translation>The --lang option takes ru or en.</translation>
    </message>
    <message>
        <location filename="../cli/run_journal.cpp" line="-44"/>
        <source>Вести журнал выполнения (новый файл) для продолжения после сбоя.</source>
        <translation>Keep a journal of the run (a new file) to resume after a failure.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Продолжить прерванную работу по журналу: выполнить только устройства без успеха в нём, дописывая в тот же журнал.</source>
        <translation>Resume an interrupted run from its journal: run only the devices without a success in it, appending to the same journal.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Укажите либо --journal, либо --resume: продолжение дописывает в свой журнал.</source>
        <translation>Give either --journal or --resume: a resumed run appends to its own journal.</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>По журналу уже выполнено устройств: %1 из %2; осталось %3.</source>
        <translation>Devices already done according to the journal: %1 of %2; %3 remain.</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>Журнал «%1» записан для части %2 конфигурации.</source>
        <translation>The journal “%1” was written for shard %2 of the configuration.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Работа по журналу «%1» уже была завершена (%2); выполняются только устройства без успеха в нём.</source>
        <translation>The run of the journal “%1” had ended (%2); only the devices without a success in it are run.</translation>
    </message>
    <message>
        <location filename="../cli/command_report.cpp" line="+17"/>
        <source>Отчёт о кампании по её журналам: один файл HTML.</source>
        <translation>A campaign&apos;s report from its journals: one HTML file.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Журнал кампании (run --journal); несколько журналов (части --shard, повторные запуски) дают один отчёт.</source>
        <translation>A campaign&apos;s journal (run --journal); several journals (--shard slices, later runs) make one report.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Файл отчёта (HTML; - для стандартного вывода). Обязателен.</source>
        <translation>The report file (HTML; - for standard output). Required.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Сколько устройств с неудачей перечислить поимённо (по умолчанию 1000); остальные считаются.</source>
        <translation>How many failed devices to list by name (default 1000); the rest are counted.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Не задан файл отчёта (--out FILE).</source>
        <translation>No report file given (--out FILE).</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Параметр --failed-limit принимает число от 0 до 1000000.</source>
        <translation>The option --failed-limit takes a number from 0 to 1000000.</translation>
    </message>
    <message>
        <location filename="../cli/command_import_devices.cpp" line="+16"/>
        <source>Сделать файл конфигурации из таблицы устройств (CSV).</source>
        <translation>Make a configuration file from a table of devices (CSV).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Таблица устройств: первая строка называет столбцы «Адрес», «Порт», «IMEI» и по желанию «PIN» и «Комментарий» (или address, port, imei, pin, notes); разделитель - запятая, точка с запятой или табуляция; UTF-8 или Windows-1251.</source>
        <translation>The table of devices: its first line names the columns address, port, IMEI and optionally PIN and notes (in English, or in Russian as «Адрес», «Порт», «IMEI», «PIN», «Комментарий»); separated by commas, semicolons or TABs; UTF-8 or Windows-1251.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Новый файл конфигурации; &quot;-&quot; - вывести текст (без BOM) на стандартный вывод.</source>
        <translation>The new configuration file; &quot;-&quot; writes the text (without BOM) to standard output.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Нет ни одного устройства для импорта: файл «%1» не записан.</source>
        <translation>No device to import: the file “%1” was not written.</translation>
    </message>
    <message>
        <location filename="../cli/command_fleet.cpp" line="-14"/>
        <location filename="../cli/fleet_session.cpp" line="+11"/>
        <source>База парка устройств (по умолчанию - fleet.sqlite в папке данных пользователя, рядом с journals/).</source>
        <translation>The fleet record (by default fleet.sqlite in the user&apos;s data folder, beside journals/).</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Вид вывода: csv (по умолчанию) или table (столбцы, выровненные пробелами).</source>
        <translation>Output format: csv (the default) or table (columns aligned with spaces).</translation>
    </message>
    <message>
        <location line="+68"/>
        <source>Параметр --format принимает значения csv или table.</source>
        <translation>The --format option takes csv or table.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Внести в базу парка работы из их журналов.</source>
        <translation>Bring runs into the fleet record from their journals.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Журналы работ.</source>
        <translation>The journals of runs.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Работа узнаётся по первой записи своего журнала: повторный импорт того же журнала (или журнала работы, уже записанной в базу по ходу) ничего не добавляет, а дополняет её записи до журнала.</source>
        <translation>A run is known by the first record of its journal: importing the same journal again (or the journal of a run recorded as it went) adds nothing; it completes the run&apos;s records from the journal.</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>«%1»: работа уже была в базе, её исходов по журналу: %2.</source>
        <translation>“%1”: the run was in the record already; its outcomes from the journal: %2.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>«%1»: работа внесена, исходов: %2.</source>
        <translation>“%1”: the run is recorded, outcomes: %2.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Все устройства базы парка: по строке на устройство.</source>
        <translation>Every device of the fleet record: one line per device.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Столбцы: address, port, imei, model (код модели, датчик 1), version, modem_version, gnss_version (датчики 2-4), versions_read (когда прочитаны), last_seen (когда устройство последний раз было на связи), last_operation, last_class, last_text, last_time (последний исход). Время - UTC.</source>
        <translation>Columns: address, port, imei, model (the model code, sensor 1), version, modem_version, gnss_version (sensors 2-4), versions_read (when they were read), last_seen (when the device was last online), last_operation, last_class, last_text, last_time (the last outcome). Times are UTC.</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Все исходы и показания одного трекера, от старых к новым.</source>
        <translation>Every outcome and reading of one tracker, oldest first.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>IMEI трекера.</source>
        <translation>The tracker&apos;s IMEI.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Столбец event: outcome (исход работы: operation, class, text) или reading (прочитанные модель и версии).</source>
        <translation>The event column: outcome (a run&apos;s outcome: operation, class, text) or reading (the model and versions read).</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>IMEI - это до 15 цифр, а не «%1».</source>
        <translation>An IMEI is up to 15 digits, not “%1”.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Все работы базы парка с числом устройств по исходам.</source>
        <translation>Every run of the fleet record with its devices counted by outcome.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Столбец state: finished, cancelled, stopped или пусто (работа не закончена или идёт).</source>
        <translation>The state column: finished, cancelled, stopped, or empty (the run did not end or goes on).</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Записать конфигурацию только из тех устройств конфигурации, которые подходят под условия по базе парка.</source>
        <translation>Write a configuration with only those devices of a configuration that match conditions on the fleet record.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Новый файл конфигурации; &quot;-&quot; - вывести текст на стандартный вывод.</source>
        <translation>The new configuration file; &quot;-&quot; prints the text on standard output.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Версия основной прошивки равна V.</source>
        <translation>The main firmware version is V.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Версия основной прошивки не V (и устройства, версия которых не прочитана).</source>
        <translation>The main firmware version is not V (devices whose version was never read included).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Код модели (датчик 1) равен CODE.</source>
        <translation>The model code (sensor 1) is CODE.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Класс последнего исхода (с --operation - последнего исхода этой операции): succeeded, refused, not-reached, cancelled...</source>
        <translation>The class of the last outcome (with --operation, of the last outcome of that operation): succeeded, refused, not-reached, cancelled...</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Операция для --last-class (restart, collect, upload-firmware...).</source>
        <translation>The operation for --last-class (restart, collect, upload-firmware...).</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Операция OP ни разу не удалась на устройстве.</source>
        <translation>The operation OP never succeeded on the device.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Устройство не было на связи DAYS дней (или ни разу).</source>
        <translation>The device has not been online for DAYS days (or ever).</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Устройство было на связи за последние DAYS дней.</source>
        <translation>The device was online within the last DAYS days.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Условия складываются по И. Серверы, PIN и настройки устройств, оставшихся в конфигурации, сохраняются. Печатается число оставленных устройств.</source>
        <translation>The conditions combine with AND. The servers, PINs and settings of the devices kept stay as they were. The number of devices kept is printed.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Параметр --%1 принимает целое число от 0 до %2.</source>
        <translation>The --%1 option takes a whole number from 0 to %2.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Параметр --operation задают вместе с --last-class.</source>
        <translation>The --operation option goes with --last-class.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Оставлено устройств: %1 из %2.</source>
        <translation>Devices kept: %1 of %2.</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>База парка: импорт журналов, устройства, история, работы, выборка.</source>
        <translation>The fleet record: journals imported, devices, history, runs, selection.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Использование: zelvo_tq_cli fleet КОМАНДА [ПАРАМЕТРЫ]

Команды:
</source>
        <translation>Usage: zelvo_tq_cli fleet COMMAND [OPTIONS]

Commands:
</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>
Справка по команде: zelvo_tq_cli fleet КОМАНДА --help</source>
        <translation>
Help on a command: zelvo_tq_cli fleet COMMAND --help</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Неизвестная команда «fleet %1».</source>
        <translation>Unknown command “fleet %1”.</translation>
    </message>
    <message>
        <location filename="../cli/fleet_session.cpp" line="+4"/>
        <source>Ничего не записывать в базу парка.</source>
        <translation>Record nothing in the fleet record.</translation>
    </message>
</context>
<context>
    <name>cmd</name>
    <message>
        <location filename="../operations/action.cpp" line="+70"/>
        <source>Прервать передачу команд</source>
        <translation>Stop sending the command</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, передача устройствам выбранной команды
будет прервана. Те устройства, на которые мы к моменту прерывания
ещё не успели передать команду, останутся нетронутыми. Те, на
которые успели, выполнят команду в полном объёме.</source>
        <translation>If you press this button, sending the chosen command to the devices
stops. The devices that have not received the command by then
stay untouched. Those that have received it carry the command
out in full.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Если передача команд будет прервана, устройства, на которые команда ещё не передана к моменту нажатия кнопки «Да», останутся нетронутыми; те, на которые она передана, выполнят её.

Вы уверены, что хотите прервать передачу команд?</source>
        <translation>If sending the commands is stopped, the devices that have not got the command by the moment you press &quot;Yes&quot; stay untouched; those that have got it will carry it out.

Are you sure you want to stop sending the commands?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Если вы нажмёте эту кнопку, передача команд не будет прервана (всё
будет так, как если бы вы не нажимали кнопку «Прервать передачу команд»).</source>
        <translation>If you press this button, sending the commands is not stopped (all
goes on as if you had not pressed &quot;Stop sending the command&quot;).</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Команда успешно передана всем устройствам.</source>
        <translation>The command was sent successfully to all devices.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Команда успешно передана на %n устройство.|Команда успешно передана на %n устройства.|Команда успешно передана на %n устройств.</source>
        <translation>The command was delivered to %n device.|The command was delivered to %n devices.</translation>
    </message>
</context>
<context>
    <name>config_file</name>
    <message>
        <location filename="../ui/config_files.cpp" line="-111"/>
        <source>Файлы конфигурации (*.zelvo_tq_upload);;Все файлы (*.*)</source>
        <translation>Configuration files (*.zelvo_tq_upload);;All files (*.*)</translation>
    </message>
    <message>
        <location line="+37"/>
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
        <location filename="../config/config_file.cpp" line="+19"/>
        <source>Файл «%1» не может быть файлом конфигурации: он не зашифрованный (в нём нет соответствующего заголовка), но и не содержит текст в кодировке UTF-8.</source>
        <translation>The file “%1” cannot be a configuration file: it is not encrypted (it has no such header), and it does not hold UTF-8 text either.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Файл «%1» помечен как зашифрованный файл конфигурации, но он слишком маленький (%2 байтов) - даже заголовок влезает не полностью.</source>
        <translation>The file “%1” is marked as an encrypted configuration file, but it is too small (%2 bytes): not even the header fits in it.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../ui/enterpassworddialog.cpp" line="+30"/>
        <source>Файл зашифрован - введите пароль</source>
        <translation>The file is encrypted - enter the password</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../ui/enterpassworddialog.cpp" line="+2"/>
        <source>Пароль не подошёл - попробуйте ещё раз</source>
        <translation>The password did not fit - try again</translation>
    </message>
    <message>
        <location filename="../config/protected_file.cpp" line="+41"/>
        <source>Удалось расшифровать файл, но не удалось разархивировать. Библиотека LZMA сказала: «%1».</source>
        <translation>The file was decrypted but could not be unpacked. The LZMA library said: “%1”.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Удалось расшифровать файл, но не удалось разархивировать. Архив имеет размер %1 байтов, но библиотека LZMA сказала, что из них обработано %2 байтов.</source>
        <translation>The file was decrypted but could not be unpacked. The archive is %1 bytes long, but the LZMA library said it processed %2 bytes of them.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Удалось расшифровать файл, но не удалось разархивировать. Длина разархивированных данных (%1 байтов) не совпала с указанной в заголовке (%2 байтов).</source>
        <translation>The file was decrypted but could not be unpacked. The length of the unpacked data (%1 bytes) differs from the one in the header (%2 bytes).</translation>
    </message>
</context>
<context>
    <name>device</name>
    <message>
        <location filename="../config/config.cpp" line="+94"/>
        <source>Сервер</source>
        <translation>Server</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../config/device_import.cpp" line="+52"/>
        <location filename="../protocol/enumerated.cpp" line="-1"/>
        <source>IMEI</source>
        <translation>IMEI</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../config/device_import.cpp" line="+4"/>
        <source>Комментарий</source>
        <translation>Comment</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>В этом столбце отображаются порядковые номера серверов, через
которые подключены соответствующие устройства, в вышележащей
таблице серверов.</source>
        <translation>This column shows the numbers, in the server table above,
of the servers through which the devices are
connected.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>

Номер сервера совпадает с цифрой на кнопочке, расположенной слева
от строчки, описывающей соответствующий сервер в таблице
серверов.

В разных таблицах (исходная конфигурация, список успешных закачек,
список неудачных закачек) сервера могут быть пронумерованы в разном
порядке.</source>
        <translation>

The server&apos;s number is the digit on the small button to the left
of the row that describes the server in the server
table.

In different tables (the original configuration, the list of successful
uploads, the list of failed uploads) the servers may be numbered in a
different order.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>В этом столбце отображаются IMEI соответствующих устройств.</source>
        <translation>This column shows the IMEI of each device.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>В этом столбце отображаются комментарии к соответствующим
устройствам.</source>
        <translation>This column shows the comments on the
devices.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>

Комментарий представляет собой произвольный текст, введённый
пользователем при редактировании конфигурации. Программа не
передаёт комментарий ни серверу, ни устройству: он нужен только
пользователю (например, в нём можно указать номер автомобиля, на
котором установлено устройство, или имя его владельца).

Комментарий хранится в файле конфигурации вместе с остальными
сведениями об устройстве.

Комментарий может оставаться пустым.</source>
        <translation>

A comment is any text that the user typed while editing the
configuration. The program sends the comment neither to the
server nor to the device: it is only for the user (for example,
it can hold the registration number of the vehicle the device
is installed in, or the name of its owner).

The comment is kept in the configuration file together with
the rest of the device&apos;s data.

A comment may stay empty.</translation>
    </message>
    <message>
        <location line="+260"/>
        <location filename="../config/device_import.cpp" line="+290"/>
        <location filename="../ui/editconfigform.cpp" line="-151"/>
        <source>Невозможно добавить устройство: в текущей конфигурации уже есть %1 устройств, и это является предельным количеством устройств в конфигурации.</source>
        <translation>Cannot add a device: the current configuration already holds %1 devices, which is the most a configuration can hold.</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../config/device_import.cpp" line="+60"/>
        <location filename="../ui/editconfigform.cpp" line="+113"/>
        <source>Устройство с IMEI=%1, подключенное через сервер с адресом «%2» и номером порта %3, уже есть в текущей конфигурации.</source>
        <translation>The device with IMEI=%1, connected through the server with the address “%2” and port %3, is already in the current configuration.</translation>
    </message>
    <message>
        <location filename="../config/device_texts.cpp" line="+11"/>
        <source>

IMEI это International Mobile Equipment Identity (международный
идентификатор мобильного оборудования) GSM-модема, установленного в
устройстве. IMEI присваивается модему при изготовлении и не совпадает
с IMEI никакого другого модема.

В этой программе IMEI используется в качестве адреса устройства на
сервере «zelvo_tq_server».

IMEI представляет собой 15-значное целое десятичное число.</source>
        <translation>

IMEI is the International Mobile Equipment Identity of the
GSM modem installed in the device. A modem gets its IMEI when
it is made, and no other modem has the same IMEI.

In this program the IMEI is the address of the device on the
“zelvo_tq_server” server.

An IMEI is a 15-digit decimal number.</translation>
    </message>
</context>
<context>
    <name>device_import</name>
    <message>
        <location filename="../config/device_import.cpp" line="-352"/>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <location line="+217"/>
        <source>В файле «%1» нет ни одной строки: первая строка должна называть столбцы.</source>
        <translation>The file “%1” has no line: its first line must name the columns.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>В первой строке файла «%1» столбец «%2» назван дважды: столбцы %3 и %4.</source>
        <translation>The first line of the file “%1” names the column “%2” twice: columns %3 and %4.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>В первой строке файла «%1» нет столбца «%2». Первая строка должна называть столбцы «Адрес», «Порт» и «IMEI» (по желанию также «PIN» и «Комментарий»), или по-английски address, port, imei, pin и notes.</source>
        <translation>The first line of the file “%1” has no column “%2”. The first line must name the columns address, port and IMEI (optionally also pin and notes), or in Russian «Адрес», «Порт» and «IMEI» («PIN», «Комментарий»).</translation>
    </message>
    <message>
        <location line="+67"/>
        <source>Кавычка, открывающая поле, не закрыта до конца файла.</source>
        <translation>A quote that opens a field is not closed before the end of the file.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Адрес сервера содержит управляющий символ с кодом 0x%1.</source>
        <translation>The server address holds a control character with the code 0x%1.</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Устройство с IMEI=%1, подключенное через сервер с адресом «%2» и номером порта %3, уже есть в строке %4.</source>
        <translation>The device with IMEI=%1 connected through the server with the address “%2” and port number %3 is already on line %4.</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>строка %1: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Импортировано устройств: %1 (новых серверов: %2), пропущено строк: %3.</source>
        <translation>Devices imported: %1 (new servers: %2), lines skipped: %3.</translation>
    </message>
</context>
<context>
    <name>devices</name>
    <message>
        <location filename="../config/config_reader.cpp" line="+502"/>
        <location filename="../ui/editdevicedialog.cpp" line="-76"/>
        <source>Недостаточно памяти для нового устройства.</source>
        <translation>Not enough memory for a new device.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../ui/editdevicedialog.cpp" line="-1"/>
        <source>Недостаточно памяти для новой таблицы устройств.</source>
        <translation>Not enough memory for a new device table.</translation>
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
    <name>engine</name>
    <message>
        <location filename="../operations/engine.cpp" line="+228"/>
        <source>Работа невозможна: не удалось создать блоки управления соединениями.</source>
        <translation>Cannot work: the connection blocks could not be created.</translation>
    </message>
    <message>
        <location filename="../operations/action.cpp" line="+126"/>
        <source>Сбор информации прерван: обработано %1 из %n устройства|Сбор информации прерван: обработано %1 из %n устройств|Сбор информации прерван: обработано %1 из %n устройств</source>
        <translation>Information collection cancelled: %1 of %n device done|Information collection cancelled: %1 of %n devices done</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Рассылка прервана: обработано %1 из %n устройства|Рассылка прервана: обработано %1 из %n устройств|Рассылка прервана: обработано %1 из %n устройств</source>
        <translation>Sending cancelled: %1 of %n device done|Sending cancelled: %1 of %n devices done</translation>
    </message>
</context>
<context>
    <name>enumerated</name>
    <message>
        <location filename="../protocol/enumerated.cpp" line="-2"/>
        <source>В этом столбце отображаются IMEI устройств, подключенных через
выбранный вами сервер.</source>
        <translation>This column shows the IMEI of the devices connected through
the server you chose.</translation>
    </message>
</context>
<context>
    <name>err</name>
    <message>
        <location filename="../ui/message_boxes.cpp" line="-1"/>
        <source>%1 %2: ошибка</source>
        <translation>%1 %2: error</translation>
    </message>
</context>
<context>
    <name>file</name>
    <message>
        <location filename="../app/file_read.cpp" line="+12"/>
        <source>Не найден файл «%1».</source>
        <translation>File “%1” not found.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Ошибка при попытке открыть файл «%1»: error=%2, errorString=«%3».</source>
        <translation>Error while opening the file “%1”: error=%2, errorString=“%3”.</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Файл «%1» не является обычным (random-access) файлом - не умею работать с такими файлами.</source>
        <translation>The file “%1” is not a regular (random-access) file - the program cannot work with such files.</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Ошибка при попытке определить размер файла «%1»: error=%2, errorString=«%3».</source>
        <translation>Error while finding out the size of the file “%1”: error=%2, errorString=“%3”.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Файл «%1» слишком большой (должен быть не длиннее %2 байтов).</source>
        <translation>The file “%1” is too large (it must be at most %2 bytes long).</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Ошибка при чтении содержимого файла «%1»: файл имеет размер %2 байтов, но прочиталось %3 байтов, error=%4, errorString=«%5».</source>
        <translation>Error while reading the file “%1”: the file is %2 bytes long, but %3 bytes were read, error=%4, errorString=“%5”.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Не удалось прочитать до конца содержимое файла «%1».</source>
        <translation>Could not read the file “%1” to its end.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Файл «%1» не может быть текстовым: он содержит нулевые байты.</source>
        <translation>The file “%1” cannot be a text file: it contains zero bytes.</translation>
    </message>
</context>
<context>
    <name>fleet</name>
    <message>
        <location filename="../operations/campaign_run.cpp" line="+620"/>
        <source>Работа продолжается; её запись в базе парка дополните командой «zelvo_tq_cli fleet import %1».</source>
        <translation>The run goes on; complete its record with “zelvo_tq_cli fleet import %1”.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Работа продолжается; у неё нет журнала, и её исходы в базе парка останутся неполными.</source>
        <translation>The run goes on; it has no journal, and its outcomes in the fleet record stay incomplete.</translation>
    </message>
    <message>
        <location filename="../operations/fleet_query.cpp" line="+26"/>
        <location line="+5"/>
        <location line="+149"/>
        <location line="+23"/>
        <source>Не удалось прочитать базу парка «%1»: %2.</source>
        <translation>Could not read the fleet record “%1”: %2.</translation>
    </message>
    <message>
        <location filename="../operations/fleet_record.cpp" line="+83"/>
        <source>База парка «%1» занята другим процессом дольше нескольких секунд.</source>
        <translation>The fleet record “%1” is held by another process for longer than a few seconds.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>База парка «%1» повреждена или не является базой парка (%2): в неё ничего не записывается.</source>
        <translation>The fleet record “%1” is damaged or is not a fleet record (%2): nothing is written to it.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>База парка «%1» записана более новой версией программы (версия схемы %2, эта программа знает версии до %3): она не используется.</source>
        <translation>The fleet record “%1” was written by a newer version of the program (schema version %2; this program knows versions up to %3): it is not used.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Базы парка «%1» нет: в неё ещё ничего не записано.</source>
        <translation>There is no fleet record “%1”: nothing has been recorded in it yet.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Не удалось открыть базу парка «%1»: нет драйвера SQLite (QSQLITE).</source>
        <translation>Could not open the fleet record “%1”: there is no SQLite driver (QSQLITE).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Не удалось открыть базу парка «%1»: %2.</source>
        <translation>Could not open the fleet record “%1”: %2.</translation>
    </message>
    <message>
        <location line="+61"/>
        <location line="+9"/>
        <location line="+6"/>
        <location line="+156"/>
        <location line="+108"/>
        <location line="+50"/>
        <location line="+50"/>
        <source>Не удалось записать в базу парка «%1»: %2.</source>
        <translation>Could not write to the fleet record “%1”: %2.</translation>
    </message>
    <message>
        <location line="+298"/>
        <source>Файл «%1» не является журналом: его первая строка не запись о начале работы.</source>
        <translation>The file “%1” is not a journal: its first line is not the record of a run’s start.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Не удалось прочитать журнал «%1»: %2.</source>
        <translation>Could not read the journal “%1”: %2.</translation>
    </message>
</context>
<context>
    <name>gather</name>
    <message>
        <location filename="../operations/action.cpp" line="-127"/>
        <source>Прервать сбор информации</source>
        <translation>Stop collecting information</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, сбор информации будет прерван. Для тех
устройств, для которых к моменту прерывания будет получена вся
требуемая информация, эта информация будет отображена, для
остальных будет отображено сообщение об ошибке.</source>
        <translation>If you press this button, collecting information stops. For the
devices from which all requested information has arrived by then,
the information is shown; for the others an error message is
shown.</translation>
    </message>
</context>
<context>
    <name>journal</name>
    <message>
        <location filename="../operations/journal.cpp" line="+253"/>
        <source>Журнал «%1» занят: по нему уже работает другой процесс (PID %2). По одному журналу может работать только один запуск.</source>
        <translation>The journal “%1” is in use: another process (PID %2) is running with it. Only one run at a time may use a journal.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Журнал «%1» занят: по нему уже работает другой процесс. По одному журналу может работать только один запуск.</source>
        <translation>The journal “%1” is in use: another process is running with it. Only one run at a time may use a journal.</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Работа остановлена: продолжение по неполному журналу повторило бы уже выполненное.</source>
        <translation>The run is stopped: resuming from an incomplete journal would repeat work already done.</translation>
    </message>
    <message>
        <location line="+79"/>
        <source>Не удалось создать папку журналов «%1».</source>
        <translation>Could not create the journal folder “%1”.</translation>
    </message>
    <message>
        <location line="+69"/>
        <source>Не удалось прочитать журнал «%1»: %2.</source>
        <translation>Could not read the journal “%1”: %2.</translation>
    </message>
    <message>
        <location line="+133"/>
        <source>Журнал «%1» повреждён: строка %2 не читается. Продолжение по нему невозможно.</source>
        <translation>The journal “%1” is damaged: line %2 cannot be read. The run cannot be resumed from it.</translation>
    </message>
    <message>
        <location line="-81"/>
        <source>Последняя строка журнала «%1» (строка %2) оборвана при записи и пропущена.</source>
        <translation>The last line of the journal “%1” (line %2) was cut off while being written and is skipped.</translation>
    </message>
    <message>
        <location line="+88"/>
        <source>Файл «%1» не является журналом: его первая строка не запись о начале работы.</source>
        <translation>The file “%1” is not a journal: its first line is not the record of a run’s start.</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Журнал «%1» записан для другой операции: %2, а запускается %3.</source>
        <translation>The journal “%1” was written for another operation: %2, while %3 is being started.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>«%1» (%2 байт, CRC-32 %3)</source>
        <translation>“%1” (%2 bytes, CRC-32 %3)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Журнал «%1» записан для другого файла: %2, а закачивается %3.</source>
        <translation>The journal “%1” was written for another file: %2, while %3 is being uploaded.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Журнал «%1» записан для другого имени файла на устройстве: %2, а сейчас %3.</source>
        <translation>The journal “%1” was written for another file name on the device: %2, while it is %3 now.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Журнал «%1» записан для других датчиков: %2, а сейчас %3.</source>
        <translation>The journal “%1” was written for other sensors: %2, while they are %3 now.</translation>
    </message>
    <message>
        <location line="+98"/>
        <source>файл удалён или заменён</source>
        <translation>the file was deleted or replaced</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Не удалось записать журнал «%1»: %2. Операция не начата.</source>
        <translation>Could not write the journal “%1”: %2. The operation was not started.</translation>
    </message>
    <message>
        <location line="+248"/>
        <source>Журнал «%1» удалён или заменён другим файлом во время работы.</source>
        <translation>The journal “%1” was deleted or replaced by another file during the run.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Не удалось записать журнал «%1»: %2.</source>
        <translation>Could not write the journal “%1”: %2.</translation>
    </message>
    <message>
        <location line="-569"/>
        <source>«%1» не обычный файл (папка, канал или устройство) и не может быть журналом.</source>
        <translation>“%1” is not a regular file (a folder, a pipe or a device) and cannot be a journal.</translation>
    </message>
    <message>
        <location line="+234"/>
        <source>Журнал «%1» записан для другой конфигурации: в ней другие серверы или устройства (в журнале серверов %2, устройств %3; сейчас %4 и %5).</source>
        <translation>The journal “%1” was written for another configuration: its servers or devices differ (the journal has %2 servers and %3 devices; now %4 and %5).</translation>
    </message>
    <message>
        <location line="-218"/>
        <source>Журнал «%1» пуст: работа была прервана до того, как в него записалось её начало. Продолжать по нему нечего: начните работу заново с новым журналом (--journal).</source>
        <translation>The journal “%1” is empty: the run was interrupted before its start was written to it. There is nothing to resume: start the run afresh with a new journal (--journal).</translation>
    </message>
    <message>
        <location line="+264"/>
        <location line="+6"/>
        <location line="+10"/>
        <source>Не удалось открыть журнал «%1»: %2.</source>
        <translation>Could not open the journal “%1”: %2.</translation>
    </message>
    <message>
        <location line="-305"/>
        <source>Журнал «%1» уже существует. Продолжите по нему (--resume) или укажите другой файл.</source>
        <translation>The journal “%1” already exists. Resume from it (--resume) or give another file.</translation>
    </message>
    <message>
        <location line="+232"/>
        <source>Журнал «%1» записан для части %2 конфигурации, а запускается вся конфигурация. Продолжите с --shard %2.</source>
        <translation>The journal “%1” was written for shard %2 of the configuration, but the whole configuration is being run. Resume with --shard %2.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Журнал «%1» записан для части %2 конфигурации, а запускается часть %3.</source>
        <translation>The journal “%1” was written for shard %2 of the configuration, but shard %3 is being run.</translation>
    </message>
</context>
<context>
    <name>log</name>
    <message>
        <location filename="../app/err.cpp" line="+26"/>
        <source>Неожиданная ошибка №%1.%2.</source>
        <translation>Unexpected error no. %1.%2.</translation>
    </message>
    <message>
        <location filename="../app/log.cpp" line="+217"/>
        <source>Ошибка (std::exception): «%1».</source>
        <translation>Error (std::exception): “%1”.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>%1 Ошибка (std::exception): «%2».</source>
        <translation>%1 Error (std::exception): “%2”.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../config/config_reader.cpp" line="-269"/>
        <source>неизвестный объект в списке вложенных объектов объекта «server». Здесь могут быть только объекты «device».</source>
        <translation>unknown object in the list of nested objects of the “server” object. Only “device” objects may be here.</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>неизвестный объект в списке вложенных объектов объекта «request_info». Здесь могут быть только объекты «sensor».</source>
        <translation>unknown object in the list of nested objects of the “request_info” object. Only “sensor” objects may be here.</translation>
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
        <source>неправильное значение параметра «%1». Этот параметр должен состоять только из символов printable ASCII (латинские буквы, цифры, пробелы, а также следующие символы: !&quot;#$%&amp;&apos;()*+,-./:;&lt;=&gt;?@[\]^_`{|}~).</source>
        <translation>wrong value of the parameter “%1”. This parameter may consist only of printable ASCII characters (Latin letters, digits, blanks and the following characters: !&quot;#$%&amp;&apos;()*+,-./:;&lt;=&gt;?@[\]^_`{|}~).</translation>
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
    <name>outcome</name>
    <message>
        <location filename="../operations/failure_breakdown.cpp" line="+69"/>
        <source>успешно</source>
        <translation>succeeded</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>отказ устройства</source>
        <translation>refused by the device</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>нет связи</source>
        <translation>not reached</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>отменено</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>пропущено</source>
        <translation>skipped</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>не подтверждено</source>
        <translation>unverified</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>ожидает подтверждения</source>
        <translation>awaiting confirmation</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>Неудачи по классам и причинам: %1</source>
        <translation>Failures by class and reason: %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Сервер %1:%2: %3</source>
        <translation>Server %1:%2: %3</translation>
    </message>
</context>
<context>
    <name>parser</name>
    <message>
        <location filename="../config/dst_utf16.cpp" line="+28"/>
        <source>внутри строкового литерала обнаружен недопустимый символ: U+%1 (этот символ невозможно перевести в кодировку UTF-16 - в ней он используется для кодирования суррогатных пар).</source>
        <translation>invalid character inside a string literal: U+%1 (this character cannot be converted to UTF-16, where it is used to encode surrogate pairs).</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>внутри строкового литерала обнаружен недопустимый символ: U+%1 (этот символ невозможно перевести в кодировку UTF-16 - его код слишком большой).</source>
        <translation>invalid character inside a string literal: U+%1 (this character cannot be converted to UTF-16: its code is too large).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Слишком длинный строковый литерал.</source>
        <translation>String literal too long.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>переполнение строки-результата при добавлении символа U+%1. Под строку было зарезервировано %2 16-битных ячеек.</source>
        <translation>the result string overflowed when the character U+%1 was added. %2 16-bit cells were reserved for the string.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>переполнение строки-результата при добавлении символа U+%1 (в виде суррогатной пары). Под строку было зарезервировано %2 16-битных ячеек. Не хватает %3 ячеек.</source>
        <translation>the result string overflowed when the character U+%1 was added (as a surrogate pair). %2 16-bit cells were reserved for the string. %3 cells are missing.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Ошибка в программе: неправильно выделено место под строку-результат. Выделили %1 16-битных ячеек, осталось %2 лишних ячеек.</source>
        <translation>Program error: wrong space reserved for the result string. %1 16-bit cells were reserved, %2 cells are left over.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>в строке обнаружен недопустимый символ с кодом 0x%1 (эта строка не должна содержать управляющие символы).</source>
        <translation>the string contains the invalid character with code 0x%1 (this string must not contain control characters).</translation>
    </message>
    <message>
        <location filename="../config/utf8_file_parser.cpp" line="+25"/>
        <source>Ошибка в %1-м символе %2-й строки файла «%3»: %4</source>
        <translation>Error at character %1 of line %2 of the file “%3”: %4</translation>
    </message>
    <message>
        <location filename="../config/config_reader.cpp" line="-241"/>
        <source>ожидается символ «%1».</source>
        <translation>the character “%1” is expected.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>здесь должна быть строка в двойных кавычках (&quot;).</source>
        <translation>a string in double quotes (&quot;) must be here.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>ожидается десятичное число.</source>
        <translation>a decimal number is expected.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ожидается десятичное число</source>
        <translation>a decimal number is expected</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>число слишком большое (должно быть не более %1)</source>
        <translation>the number is too large (it must be at most %1)</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>число слишком маленькое (должно быть не менее %1).</source>
        <translation>the number is too small (it must be at least %1).</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>неизвестный атрибут объекта «server». Знаю только атрибуты «address», «port» и «notes».</source>
        <translation>unknown attribute of the “server” object. Only the attributes “address”, “port” and “notes” are known.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>неизвестный атрибут объекта «device». Знаю только атрибуты «imei», «pin» и «notes».</source>
        <translation>unknown attribute of the “device” object. Only the attributes “imei”, “pin” and “notes” are known.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>неизвестный атрибут объекта «sensor». Знаю только атрибуты «name», «id» и «type».</source>
        <translation>unknown attribute of the “sensor” object. Only the attributes “name”, “id” and “type” are known.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>атрибут «%1» в текущем списке атрибутов уже есть.</source>
        <translation>the attribute “%1” is already in this attribute list.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>ожидается хотя-бы один пробельный символ (т.е. пробел, табуляция или перевод строки).</source>
        <translation>at least one whitespace character (a blank, a tab or a line break) is expected.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>ожидается запятая, разделяющая атрибуты, или круглая скобка, завершающая список атрибутов.</source>
        <translation>a comma between attributes or a parenthesis closing the attribute list is expected.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>параметр «%1» уже определён выше по тексту.</source>
        <translation>the parameter “%1” is already defined earlier in the text.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Слишком много серверов в конфигурации. Должно быть не более %1.</source>
        <translation>Too many servers in the configuration. There must be at most %1.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>в списке атрибутов элемента «server» отсутствует обязательный атрибут «address».</source>
        <translation>the attribute list of the “server” element lacks the required attribute “address”.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>в списке атрибутов элемента «server» отсутствует обязательный атрибут «port».</source>
        <translation>the attribute list of the “server” element lacks the required attribute “port”.</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>слишком много устройств в конфигурации - должно быть не более %1.</source>
        <translation>too many devices in the configuration - there must be at most %1.</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>значение атрибута «pin» слишком длинное - должно быть не длиннее %1 символов.</source>
        <translation>the value of the attribute “pin” is too long - it must be at most %1 characters long.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>неправильное значение атрибута «pin». Этот атрибут должен состоять только из символов ASCII (цифры, латинские буквы и т.п.).</source>
        <translation>wrong value of the attribute “pin”. This attribute may consist only of ASCII characters (digits, Latin letters and the like).</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>в списке атрибутов элемента «device» отсутствует обязательный атрибут «imei».</source>
        <translation>the attribute list of the “device” element lacks the required attribute “imei”.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>в списке атрибутов элемента «device» отсутствует обязательный атрибут «pin».</source>
        <translation>the attribute list of the “device” element lacks the required attribute “pin”.</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>в списке атрибутов элемента «sensor» отсутствует обязательный атрибут «name».</source>
        <translation>the attribute list of the “sensor” element lacks the required attribute “name”.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>в списке атрибутов элемента «sensor» отсутствует обязательный атрибут «id».</source>
        <translation>the attribute list of the “sensor” element lacks the required attribute “id”.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>в списке атрибутов элемента «sensor» отсутствует обязательный атрибут «type».</source>
        <translation>the attribute list of the “sensor” element lacks the required attribute “type”.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>в атрибуте «type» элемента «sensor» указано неизвестное значение.</source>
        <translation>the attribute “type” of the “sensor” element has an unknown value.</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>неизвестный элемент файла конфигурации. Знаю только элементы «server», «simultaneously», «connect_timeout», «disconnect_timeout», «link_timeout», «auth_timeout», «upfile_timeout», «getparam_timeout», «cmd_timeout», «enumerate_timeout», «ping_answer_timeout» и «reconnect_delay».</source>
        <translation>unknown element of the configuration file. Only the elements “server”, “simultaneously”, “connect_timeout”, “disconnect_timeout”, “link_timeout”, “auth_timeout”, “upfile_timeout”, “getparam_timeout”, “cmd_timeout”, “enumerate_timeout”, “ping_answer_timeout” and “reconnect_delay” are known.</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>сервер с адресом «%1» и номером порта %2 уже определён выше по тексту (см. %3-й символ %4-й строки).</source>
        <translation>the server with the address “%1” and port %2 is already defined earlier in the text (see character %3 of line %4).</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>устройство с IMEI %1, подключенное через сервер с адресом «%2» и номером порта %3 уже определено выше по тексту (см. %4-й символ %5-й строки).</source>
        <translation>the device with IMEI %1, connected through the server with the address “%2” and port %3, is already defined earlier in the text (see character %4 of line %5).</translation>
    </message>
    <message>
        <location filename="../config/utf8_text_parser.cpp" line="+49"/>
        <source>неправильная кодировка. Текст должен быть в кодировке UTF-8 (или ASCII).</source>
        <translation>wrong encoding. The text must be in UTF-8 (or ASCII).</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Ошибка в %1-м символе %2-й строки: %3</source>
        <translation>Error at character %1 of line %2: %3</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>неожиданный байт 0x%1 (ожидаются пробельные символы или первый символ лексемы).</source>
        <translation>unexpected byte 0x%1 (whitespace or the first character of a token is expected).</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>нарушение формата UTF-8: байт 0x%1, и за ним сразу конец разбираемого текста.</source>
        <translation>broken UTF-8: the byte 0x%1 is followed by the end of the text.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>неожиданный символ UTF-8: 0x%1 0x%2 (ожидаются пробельные символы или первый символ лексемы).</source>
        <translation>unexpected UTF-8 character: 0x%1 0x%2 (whitespace or the first character of a token is expected).</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>нарушение формата UTF-8: последовательность байтов 0x%1 0x%2, и за ней сразу конец разбираемого текста.</source>
        <translation>broken UTF-8: the byte sequence 0x%1 0x%2 is followed by the end of the text.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>неожиданный символ UTF-8: 0x%1 0x%2 0x%3 (ожидаются пробельные символы или первый символ лексемы).</source>
        <translation>unexpected UTF-8 character: 0x%1 0x%2 0x%3 (whitespace or the first character of a token is expected).</translation>
    </message>
    <message>
        <location line="+34"/>
        <location line="+65"/>
        <source>разбираемый текст не является текстом в кодировке UTF-8. </source>
        <translation>the text being parsed is not UTF-8 text. </translation>
    </message>
    <message>
        <location line="-60"/>
        <source>%1Внутри строкового литерала, после байта 0x%2 (первый байт многобайтного символа, согласно UTF-8) обнаружен конец разбираемого текста (вместо второго байта многобайтного символа).</source>
        <translation>%1Inside a string literal, the byte 0x%2 (the first byte of a multibyte character in UTF-8) is followed by the end of the text (instead of the second byte of the character).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1Внутри строкового литерала, после байта 0x%2 (первый байт многобайтного символа, согласно UTF-8) обнаружен байт 0x%3 (не являющийся вторым байтом многобайтного символа).</source>
        <translation>%1Inside a string literal, the byte 0x%2 (the first byte of a multibyte character in UTF-8) is followed by the byte 0x%3 (which is not the second byte of a multibyte character).</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1Внутри строкового литерала, после байтов 0x%2 и 0x%3 (первый и второй байты не менее чем трёхбайтного символа, согласно UTF-8) обнаружен конец разбираемого текста (вместо третьего байта символа).</source>
        <translation>%1Inside a string literal, the bytes 0x%2 and 0x%3 (the first and second bytes of a character of at least three bytes in UTF-8) are followed by the end of the text (instead of the third byte of the character).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1Внутри строкового литерала, после байтов 0x%2 и 0x%3 (первый и второй байты не менее чем трёхбайтного символа, согласно UTF-8) обнаружен байт 0x%4 (не являющийся третьим байтом символа).</source>
        <translation>%1Inside a string literal, the bytes 0x%2 and 0x%3 (the first and second bytes of a character of at least three bytes in UTF-8) are followed by the byte 0x%4 (which is not the third byte of the character).</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1Внутри строкового литерала, после байтов 0x%2, 0x%3 и 0x%4 (первый, второй и третий байты четырёхбайтного символа, согласно UTF-8) обнаружен конец разбираемого текста (вместо четвёртого байта символа).</source>
        <translation>%1Inside a string literal, the bytes 0x%2, 0x%3 and 0x%4 (the first, second and third bytes of a four-byte character in UTF-8) are followed by the end of the text (instead of the fourth byte of the character).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1Внутри строкового литерала, после байтов 0x%2, 0x%3 и 0x%4 (первый, второй и третий байты четырёхбайтного символа, согласно UTF-8) обнаружен байт 0x%5 (не являющийся четвёртым байтом символа).</source>
        <translation>%1Inside a string literal, the bytes 0x%2, 0x%3 and 0x%4 (the first, second and third bytes of a four-byte character in UTF-8) are followed by the byte 0x%5 (which is not the fourth byte of the character).</translation>
    </message>
    <message>
        <location filename="../config/utf8_text_parser_escape.cpp" line="+104"/>
        <source>в строке обнаружена неправильная escape-последовательность %1: вместо %2-й шестнадцатиричной цифры кода символа обнаружен конец разбираемого текста.</source>
        <translation>the string contains a wrong escape sequence %1: the end of the text stands in place of hexadecimal digit %2 of the character code.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>в строке обнаружена неправильная escape-последовательность %1: вместо %2-й шестнадцатиричной цифры кода символа обнаружен байт 0x%3.</source>
        <translation>the string contains a wrong escape sequence %1: the byte 0x%3 stands in place of hexadecimal digit %2 of the character code.</translation>
    </message>
    <message>
        <location filename="../config/utf8_text_parser.cpp" line="+179"/>
        <location filename="../config/utf8_text_parser_escape.cpp" line="-24"/>
        <source>в строке обнаружена неправильная escape-последовательность: сразу после escape-символа «\» обнаружен конец разбираемого текста.</source>
        <translation>the string contains a wrong escape sequence: the escape character “\” is followed by the end of the text.</translation>
    </message>
    <message>
        <location filename="../config/utf8_text_parser_escape.cpp" line="+40"/>
        <source>в строке обнаружена неправильная escape-последовательность \xHH...H: вместо первой шестнадцатиричной цифры кода символа обнаружен конец разбираемого текста.</source>
        <translation>the string contains a wrong escape sequence \xHH...H: the end of the text stands in place of the first hexadecimal digit of the character code.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>в строке обнаружена неправильная escape-последовательность \xHH...H: вместо первой шестнадцатиричной цифры кода символа обнаружен байт 0x%1.</source>
        <translation>the string contains a wrong escape sequence \xHH...H: the byte 0x%1 stands in place of the first hexadecimal digit of the character code.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>в строке обнаружена неправильная escape-последовательность \xHH...H: код символа слишком большой (не влезает в 32 бита).</source>
        <translation>the string contains a wrong escape sequence \xHH...H: the character code is too large (it does not fit into 32 bits).</translation>
    </message>
    <message>
        <location filename="../config/utf8_text_parser.cpp" line="+4"/>
        <location filename="../config/utf8_text_parser_escape.cpp" line="-51"/>
        <source>в строке обнаружена неправильная escape-последовательность: после escape-символа «\» идёт байт с кодом %1.</source>
        <translation>the string contains a wrong escape sequence: the escape character “\” is followed by the byte with code %1.</translation>
    </message>
    <message>
        <location line="-169"/>
        <location line="+159"/>
        <source>ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен конец разбираемого текста.</source>
        <translation>a double quote closing the string is expected, but the text ends instead.</translation>
    </message>
    <message>
        <location line="-156"/>
        <source>ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен перевод строки (0x%1).</source>
        <translation>a double quote closing the string is expected, but a line break (0x%1) stands instead.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>%1Внутри строкового литерала обнаружен байт 0x%2 (который, согласно UTF-8, должен быть последующим байтом многобайтного символа), хотя перед ним не было первого байта многобайтного символа.</source>
        <translation>%1Inside a string literal, there is the byte 0x%2 (which in UTF-8 must be a continuation byte of a multibyte character) without the first byte of a multibyte character before it.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1Внутри строкового литерала обнаружен байт 0x%2 (запрещённый текущей версией формата UTF-8).</source>
        <translation>%1Inside a string literal, there is the byte 0x%2 (forbidden by the current version of UTF-8).</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%1Внутри строкового литерала обнаружена недопустимая последовательность байтов: 0x%2 0x%3 (стандарт UTF-8 не допускает кодирование символа избыточным количеством байтов).</source>
        <translation>%1Inside a string literal, there is an invalid byte sequence: 0x%2 0x%3 (UTF-8 does not allow a character to be encoded with more bytes than needed).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1Внутри строкового литерала обнаружена недопустимая последовательность байтов: 0x%2 0x%3 0x%4 (стандарт UTF-8 не допускает кодирование символа избыточным количеством байтов).</source>
        <translation>%1Inside a string literal, there is an invalid byte sequence: 0x%2 0x%3 0x%4 (UTF-8 does not allow a character to be encoded with more bytes than needed).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1Внутри строкового литерала обнаружена недопустимая последовательность байтов: 0x%2 0x%3 0x%4 0x%5 (стандарт UTF-8 не допускает кодирование символа избыточным количеством байтов).</source>
        <translation>%1Inside a string literal, there is an invalid byte sequence: 0x%2 0x%3 0x%4 0x%5 (UTF-8 does not allow a character to be encoded with more bytes than needed).</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен перевод строки (U+85).</source>
        <translation>a double quote closing the string is expected, but a line break (U+85) stands instead.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>ожидается двойная кавычка, закрывающая строку, обнаружен перевод строки (U+%1).</source>
        <translation>a double quote closing the string is expected, but a line break (U+%1) was found.</translation>
    </message>
    <message>
        <location line="+111"/>
        <source>в строке обнаружен недопустимый символ с кодом %1. Эта строка может содержать только символы printable ASCII (латинские буквы, цифры, пробелы, а также следующие символы: !&quot;#$%&amp;&apos;()*+,-./:;&lt;=&gt;?@[\]^_`{|}~).</source>
        <translation>the string contains the invalid character with code %1. This string may consist only of printable ASCII characters (Latin letters, digits, blanks and the following characters: !&quot;#$%&amp;&apos;()*+,-./:;&lt;=&gt;?@[\]^_`{|}~).</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>слишком длинная строка - должна быть не длиннее %1 символов.</source>
        <translation>the string is too long - it must be at most %1 characters long.</translation>
    </message>
</context>
<context>
    <name>plan</name>
    <message>
        <location filename="../operations/run_plan.cpp" line="+42"/>
        <source>нужно целое число от %1 до %2</source>
        <translation>a whole number from %1 to %2 is needed</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>поддерживается только 1</source>
        <translation>only 1 is supported</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>неизвестная операция</source>
        <translation>unknown operation</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Доля</source>
        <translation>Share</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>нужно START,FACTOR,EVERY (например, 600,2,200)</source>
        <translation>START,FACTOR,EVERY is needed (for example, 600,2,200)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>нужны местные дата и время &quot;YYYY-MM-DD HH:MM&quot;</source>
        <translation>a local date and time &quot;YYYY-MM-DD HH:MM&quot; is needed</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>нужно HH:MM-HH:MM (например, 22:00-06:00)</source>
        <translation>HH:MM-HH:MM is needed (for example, 22:00-06:00)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>нужно yes или no</source>
        <translation>yes or no is needed</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>нужно число с единицей s, m или h (например, 90s, 15m, 2h)</source>
        <translation>a number with the unit s, m or h is needed (for example, 90s, 15m, 2h)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>нужна версия</source>
        <translation>a version is needed</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>нужны коды моделей от 0 до 255 через запятую</source>
        <translation>model codes from 0 to 255 separated by commas are needed</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>нужно целое число с единицей s, m или h (например, 90s, 2m, 1h)</source>
        <translation>a whole number with s, m or h is needed (for example, 90s, 2m, 1h)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>План «%1»: неверное значение ключа «%2»: %3</source>
        <translation>Plan “%1”: bad value of the key “%2”: %3</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>План «%1» не читается: это не объект JSON.</source>
        <translation>Plan “%1” cannot be read: it is not a JSON object.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>План «%1»: неизвестный ключ «%2».</source>
        <translation>Plan “%1”: unknown key “%2”.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>нужно целое число</source>
        <translation>a whole number is needed</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>нужна строка</source>
        <translation>a string is needed</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Не удалось записать план «%1»: %2.</source>
        <translation>Could not write the plan “%1”: %2.</translation>
    </message>
</context>
<context>
    <name>preflight</name>
    <message>
        <location filename="../operations/preflight.cpp" line="+15"/>
        <source>Не удалось установить TCP-соединение с сервером: %1</source>
        <translation>Could not open a TCP connection to the server: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Сервер не принял TCP-соединение за %1 мс.</source>
        <translation>The server did not accept a TCP connection within %1 ms.</translation>
    </message>
    <message>
        <location line="+257"/>
        <location line="+31"/>
        <source>нет</source>
        <translation>no</translation>
    </message>
    <message>
        <location line="-29"/>
        <source>принят</source>
        <translation>accepted</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>отклонён</source>
        <translation>refused</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Доступен</source>
        <translation>Reachable</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Соединение, мс</source>
        <translation>Connect, ms</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Логин</source>
        <translation>Login</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>В конфигурации</source>
        <translation>Configured</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>На связи</source>
        <translation>Online</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Не на связи</source>
        <translation>Offline</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Не в конфигурации</source>
        <translation>Not configured</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>да</source>
        <translation>yes</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Серверов: %1, ответили: %2. Устройств в конфигурации: %3, на связи: %4, не на связи: %5. На связи, но не в конфигурации: %6.</source>
        <translation>Servers: %1, answered: %2. Devices in the configuration: %3, online: %4, offline: %5. Online but not in the configuration: %6.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Серверов: %1, ответили: %2. Устройств в конфигурации: %3, на связи: %4, не на связи: %5, неизвестно (сервер не дал список): %6. На связи, но не в конфигурации: %7.</source>
        <translation>Servers: %1, answered: %2. Devices in the configuration: %3, online: %4, offline: %5, unknown (no list from the server): %6. Online but not in the configuration: %7.</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>сервер назвал %1 устройств, которых нет в конфигурации; в список по устройствам вошли только первые %2 из них.</source>
        <translation>the server listed %1 devices that are not in the configuration; only the first %2 of them are in the per-device list.</translation>
    </message>
</context>
<context>
    <name>proto</name>
    <message>
        <location filename="../operations/operation_table.h" line="+22"/>
        <source>рестарт устройства</source>
        <translation>restart the device</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>холодный старт GNSS-приёмника</source>
        <translation>GNSS receiver cold start</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>очистить &apos;чёрный ящик&apos;</source>
        <translation>clear the black box</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>сброс к заводским настройкам</source>
        <translation>reset to factory settings</translation>
    </message>
    <message>
        <location filename="../operations/action.cpp" line="+94"/>
        <source>считать параметр</source>
        <translation>read a parameter</translation>
    </message>
    <message>
        <location filename="../config/param.cpp" line="+85"/>
        <location line="+87"/>
        <source>неизвестный параметр</source>
        <translation>unknown parameter</translation>
    </message>
    <message>
        <location line="-15"/>
        <location line="+17"/>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Тип устройства</source>
        <translation>Device type</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Версия основной прошивки</source>
        <translation>Main firmware version</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Версия прошивки модема</source>
        <translation>Modem firmware version</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Версия прошивки навигационного приёмника</source>
        <translation>GNSS receiver firmware version</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Не удалось прочитать таблицу моделей устройств «%1»: %2.</source>
        <translation>Cannot read the device model table “%1”: %2.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Таблица моделей устройств «%1», строка %2: нужны код от 0 до 65535, табуляция и название; строка пропущена: %3</source>
        <translation>Device model table “%1”, line %2: expected a code from 0 to 65535, a tab and a name; line skipped: %3</translation>
    </message>
    <message>
        <location filename="../protocol/enumerate.cpp" line="+10"/>
        <source>Ошибка при авторизации на сервере. Неправильный логин или пароль.</source>
        <translation>Authorisation on the server failed. Wrong login or password.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Список устройств, возвращённый сервером в ответ на наш запрос, слишком длинный (более %1 устройств). Данная версия программы не умеет работать с такими длинными списками.</source>
        <translation>The list of devices that the server returned to our request is too long (more than %1 devices). This version of the program cannot work with such long lists.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Недостаточно памяти для списка устройств, возвращённого сервером в ответ на наш запрос. На данный момент получено описание %1 устройств.</source>
        <translation>Not enough memory for the list of devices that the server returned to our request. Devices described so far: %1.</translation>
    </message>
    <message>
        <location filename="../protocol/messages.cpp" line="+9"/>
        <source>команда</source>
        <translation>command</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ответ на команду</source>
        <translation>command answer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>авторизация</source>
        <translation>authorisation</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ответ на авторизацию</source>
        <translation>authorisation answer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>пинг от сервера клиенту</source>
        <translation>ping from the server to the client</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ответ клиента на пинг</source>
        <translation>client&apos;s answer to a ping</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>запрос списка устройств у сервера</source>
        <translation>request the server&apos;s list of devices</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>список устройств от сервера клиенту</source>
        <translation>list of devices from the server to the client</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>запрос подключения к устройству</source>
        <translation>link to the device</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ответ на запрос подключения</source>
        <translation>answer to the link request</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>уведомление об отключении устройства или конфигуратора</source>
        <translation>notice that a device or configurator disconnected</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>файл целиком от хоста устройству</source>
        <translation>whole file from the host to the device</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ответ на файл целиком</source>
        <translation>answer to the whole file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>запрос при авторизации на сервере</source>
        <translation>server authorisation request</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ответ на авторизацию на сервере</source>
        <translation>server authorisation answer</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Нарушение протокола сервером: в ответ на посланное нами сообщение «%1» от сервера пришло сообщение с типом %2 и длиной полезной нагрузки %3.</source>
        <translation>Protocol violation by the server: in reply to our message “%1” the server sent a message of type %2 with a payload length of %3.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Нарушение протокола сервером: от сервера пришло неожиданное сообщение с типом 0x%1 и длиной полезной нагрузки %2.</source>
        <translation>Protocol violation by the server: the server sent an unexpected message of type 0x%1 with a payload length of %2.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Нарушение протокола сервером: в пришедшем от сервера сообщении «%1» поле «%2» содержит значение %3, а должно быть %4.</source>
        <translation>Protocol violation by the server: in the message “%1” from the server the field “%2” holds the value %3, but it must be %4.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Нарушение протокола сервером: в пришедшем от сервера сообщении «%1» поле «%2» содержит значение %3, а должно быть в диапазоне %4...%5.</source>
        <translation>Protocol violation by the server: in the message “%1” from the server the field “%2” holds the value %3, but it must be in the range %4...%5.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Нарушение протокола сервером: в пришедшем от сервера сообщении «%1» поле «%2» содержит значение %3, что не стыкуется с тем, что поле «%4» содержит значение %5 (следовательно, поле «%2» должно содержать значение %6).</source>
        <translation>Protocol violation by the server: in the message “%1” from the server the field “%2” holds the value %3, which does not agree with the field “%4” holding the value %5 (so the field “%2” must hold the value %6).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Нарушение протокола сервером: в пришедшем от сервера сообщении «%1» поле «полезная нагрузка сообщения» имеет неправильную длину: %2 байтов (а должно быть %3).</source>
        <translation>Protocol violation by the server: in the message “%1” from the server the field “message payload” has a wrong length: %2 bytes (it must be %3).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Нарушение протокола сервером: в пришедшем от сервера сообщении «%1» содержимое поля «IMEI» не является %2-значным десятичным числом.</source>
        <translation>Protocol violation by the server: in the message “%1” from the server the field “IMEI” is not a %2-digit decimal number.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>длина сообщения</source>
        <translation>message length</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>число устройств</source>
        <translation>number of devices</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>завершающий ноль IMEI</source>
        <translation>IMEI terminating zero</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>завершающий ноль пользовательского имени устройства</source>
        <translation>terminating zero of the device&apos;s user name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>уникальный идентификатор команды</source>
        <translation>unique command identifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>длина аргументов результата</source>
        <translation>result arguments length</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>идентификатор параметра</source>
        <translation>parameter identifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>длина параметра</source>
        <translation>parameter length</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>результат операции</source>
        <translation>operation result</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>статус авторизации</source>
        <translation>authorisation status</translation>
    </message>
    <message>
        <location filename="../operations/connection_block.cpp" line="+15"/>
        <source>Нарушение протокола устройством: в ответ на наше сообщение «%1» устройство вернуло сообщение «%2» с неправильной длиной поля «полезная нагрузка сообщения» (%3 байтов вместо %4).</source>
        <translation>Protocol violation by the device: in reply to our message “%1” the device returned the message “%2” with a wrong length of the field “message payload” (%3 bytes instead of %4).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Нарушение протокола устройством: в ответ на наше сообщение «%1» устройство вернуло сообщение «%2» с незнакомым значением поля «%3»: %4.</source>
        <translation>Protocol violation by the device: in reply to our message “%1” the device returned the message “%2” with an unknown value of the field “%3”: %4.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Нарушение протокола устройством: в ответ на наше сообщение «%1» устройство вернуло сообщение «%2» с слишком маленькой длиной поля «полезная нагрузка сообщения» (%3 байтов, а должно быть не менее %4).</source>
        <translation>Protocol violation by the device: in reply to our message “%1” the device returned the message “%2” with too short a field “message payload” (%3 bytes, it must be at least %4).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Нарушение протокола устройством: в ответе на наше сообщение «%1» поле «%2» содержит значение %3, что не совпадает с тем, что было указано в нашем сообщении (%4).</source>
        <translation>Protocol violation by the device: in the reply to our message “%1” the field “%2” holds the value %3, which differs from the one given in our message (%4).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Нарушение протокола устройством: в ответ на наше сообщение «%1» с «кодом команды» %2 устройство вернуло сообщение «%3» с «результатом выполнения» %4 и слишком маленькой длиной поля «полезная нагрузка сообщения» (%5 байтов, а должно быть не менее %6).</source>
        <translation>Protocol violation by the device: in reply to our message “%1” with the “command code” %2 the device returned the message “%3” with the “execution result” %4 and too short a field “message payload” (%5 bytes, it must be at least %6).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Нарушение протокола устройством: в пришедшем от устройства сообщении «%1» поле «%2» содержит значение %3, что не стыкуется с тем, что поле «%4» содержит значение %5 (следовательно, поле «%2» должно содержать значение %6).</source>
        <translation>Protocol violation by the device: in the message “%1” from the device the field “%2” holds the value %3, which does not agree with the field “%4” holding the value %5 (so the field “%2” must hold the value %6).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>На этапе авторизации утеряна связь между устройством и сервером.</source>
        <translation>The link between the device and the server was lost during authorisation.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>На этапе закачки файла утеряна связь между устройством и сервером.</source>
        <translation>The link between the device and the server was lost during the file upload.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>На этапе запроса параметра утеряна связь между устройством и сервером.</source>
        <translation>The link between the device and the server was lost during the parameter request.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>На этапе передачи команды утеряна связь между устройством и сервером.</source>
        <translation>The link between the device and the server was lost while the command was being sent.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Нарушение протокола сервером: пока мы передавали сообщение «%1», от сервера два или более раз пришло сообщение «%2». Нарушение игнорируется.</source>
        <translation>Protocol violation by the server: while we were sending the message “%1”, the server sent the message “%2” twice or more. The violation is ignored.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../operations/scheduler.cpp" line="+17"/>
        <source>Работа с устройством прервана пользователем.</source>
        <translation>The work with the device was interrupted by the user.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../operations/engine.cpp" line="-204"/>
        <location filename="../operations/scheduler.cpp" line="-2"/>
        <source>Работа с устройством отменена пользователем.</source>
        <translation>The work with the device was cancelled by the user.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Неправильный логин или пароль на сервере.</source>
        <translation>Wrong login or password on the server.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>На «запрос подключения к устройству» сервер ответил «соединение не произошло».</source>
        <translation>The server answered the “link to the device” request with “no connection made”.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Нет связи между устройством и сервером.</source>
        <translation>No link between the device and the server.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Устройство занято соединением с другим клиентом.</source>
        <translation>The device is busy with a connection to another client.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>На «запрос подключения к устройству» сервер ответил ответил неизвестным кодом ошибки 0x%1.</source>
        <translation>The server answered the “link to the device” request with the unknown error code 0x%1.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Устройство отвергло указанный PIN-код.</source>
        <translation>The device rejected the PIN given.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Нарушение протокола устройством: в ответ на нашу команду с кодом команды %1 устройство вернуло сообщение «%2», в котором поле «%3» содержит значение %4 (а должно быть %5).</source>
        <translation>Protocol violation by the device: in reply to our command with the command code %1 the device returned the message “%2”, in which the field “%3” holds the value %4 (it must be %5).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>На команду с «кодом команды» %1 устройство ответило «ошибка выполнения».</source>
        <translation>The device answered the command with the “command code” %1 with “execution error”.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>На команду с «кодом команды» %1 устройство вернуло неожиданный код ошибки: %2 («неизвестный параметр»).</source>
        <translation>The device answered the command with the “command code” %1 with an unexpected error code: %2 (“unknown parameter”).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>На команду с «кодом команды» %1 устройство вернуло неожиданный код ошибки: %2 («команда готова к продолжению»).</source>
        <translation>The device answered the command with the “command code” %1 with an unexpected error code: %2 (“command ready to continue”).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>На команду с «кодом команды» %1 устройство вернуло неизвестный код ошибки: %2.</source>
        <translation>The device answered the command with the “command code” %1 with an unknown error code: %2.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>На запрос параметра №%1 устройство вернуло неожиданный код ошибки: %2 («команда выполняется»).</source>
        <translation>The device answered the request for parameter no. %1 with an unexpected error code: %2 (“command in progress”).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>На запрос параметра №%1 устройство вернуло неожиданный код ошибки: %2 («команда готова к продолжению»)</source>
        <translation>The device answered the request for parameter no. %1 with an unexpected error code: %2 (“command ready to continue”)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>На запрос параметра №%1 устройство ответило: «ошибка выполнения».</source>
        <translation>The device answered the request for parameter no. %1 with “execution error”.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>На запрос параметра №%1 устройство вернуло неизвестный код ошибки: %2.</source>
        <translation>The device answered the request for parameter no. %1 with an unknown error code: %2.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>В ответе устройства на наше сообщение «%1» имя файла не совпадает с тем, которое было указано в сообщении.</source>
        <translation>In the device&apos;s reply to our message “%1” the file name differs from the one given in the message.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>На закачку файла устройство ответило: «ошибка памяти устройства».</source>
        <translation>The device answered the file upload with “device memory error”.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>На закачку файла устройство ответило: «ошибка цифровой подписи».</source>
        <translation>The device answered the file upload with “digital signature error”.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>На закачку файла устройство ответило: «ошибка имени файла».</source>
        <translation>The device answered the file upload with “file name error”.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>На закачку файла устройство ответило: «ошибка контрольной суммы».</source>
        <translation>The device answered the file upload with “checksum error”.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Нарушение протокола сервером: сообщение «%1» пришло в самом начале сеанса TCP (до того, как мы успели серверу что-либо послать).</source>
        <translation>Protocol violation by the server: the message “%1” arrived at the very start of the TCP session (before we had sent the server anything).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Нарушение протокола сервером: пока мы передавали содержимое файла, от сервера два или более раз пришло сообщение «%1». Нарушение игнорируется.</source>
        <translation>Protocol violation by the server: while we were sending the file contents, the server sent the message “%1” twice or more. The violation is ignored.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>уже с версией %1</source>
        <translation>already at version %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>модель %1 не входит в число тех, для которых этот файл</source>
        <translation>model %1 is not among those this file is for</translation>
    </message>
    <message>
        <location filename="../operations/scheduler.cpp" line="+4"/>
        <source>Сервер недоступен (после %1 неудачных попыток подряд более не пытаемся установить соединение).</source>
        <translation>The server is unreachable (after %1 failed attempts in a row we no longer try to connect).</translation>
    </message>
    <message>
        <location filename="../protocol/zelvo_tq_client.cpp" line="+23"/>
        <source>Ошибка при записи в сокет сообщения «%1». Код ошибки = %2 («%3»).</source>
        <translation>Error while writing the message “%1” to the socket. Error code = %2 (“%3”).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Нарушение протокола сервером: от сервера пришёл заголовок сообщения, в котором поле «длина сообщения» содержит значение %1 байтов. Мы не посылали серверу ничего, на что сервер может отреагировать таким длинным сообщением.</source>
        <translation>Protocol violation by the server: the server sent a message header whose field “message length” holds the value %1 bytes. We sent the server nothing that it could answer with such a long message.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Нарушение протокола сервером: в принятом от сервера сообщении не сошлась контрольная сумма (должно быть 0x%1, а в сообщении указано 0x%2).</source>
        <translation>Protocol violation by the server: the checksum of a message from the server does not match (it must be 0x%1, the message says 0x%2).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Нарушение протокола сервером: новый ping пришёл до того, как мы успели ответить на старый.</source>
        <translation>Protocol violation by the server: a new ping arrived before we had answered the previous one.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Нарушение протокола сервером: сервер присылает сообщения, но не принимает то, что мы ему передаём (очередь на передачу достигла предела в %1 байтов).</source>
        <translation>Protocol violation by the server: the server sends messages but does not take what we send to it (the send queue has reached its limit of %1 bytes).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Произошёл разрыв TCP-соединения с сервером во время передачи на сервер сообщения «%1».</source>
        <translation>The TCP connection with the server broke while the message “%1” was being sent to the server.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Произошёл разрыв TCP-соединения с сервером во время приёма сообщения от сервера (ожидался ответ на посланное нами сообщение «%1»).</source>
        <translation>The TCP connection with the server broke while a message from the server was being received (an answer to our message “%1” was expected).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Произошёл разрыв TCP-соединения с сервером во время ожидания ответа на посланное нами сообщение «%1».</source>
        <translation>The TCP connection with the server broke while waiting for the answer to our message “%1”.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Произошёл разрыв TCP-соединения с сервером во время паузы перед следующим запросом.</source>
        <translation>The TCP connection with the server broke during the pause before the next request.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Произошёл разрыв TCP-соединения с сервером во время передачи на сервер сообщения «%1». Код ошибки = %2 («%3»).</source>
        <translation>The TCP connection with the server broke while the message “%1” was being sent to the server. Error code = %2 (“%3”).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Произошёл разрыв TCP-соединения с сервером во время приёма сообщения от сервера (ожидался ответ на посланное нами сообщение «%1»). Код ошибки = %2 («%3»).</source>
        <translation>The TCP connection with the server broke while a message from the server was being received (an answer to our message “%1” was expected). Error code = %2 (“%3”).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Произошёл разрыв TCP-соединения с сервером во время ожидания ответа на посланное нами сообщение «%1». Код ошибки = %2 («%3»).</source>
        <translation>The TCP connection with the server broke while waiting for the answer to our message “%1”. Error code = %2 (“%3”).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Произошёл разрыв TCP-соединения с сервером во время паузы перед следующим запросом. Код ошибки = %1 («%2»).</source>
        <translation>The TCP connection with the server broke during the pause before the next request. Error code = %1 (“%2”).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Не удалось установить соединение с сервером.</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Не удалось установить TCP-соединение с сервером. Код ошибки = %1 («%2»).</source>
        <translation>Could not open a TCP connection to the server. Error code = %1 (“%2”).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Процедура корректного закрытия TCP-соединения завершилась ошибкой. Код ошибки = %1 («%2»).</source>
        <translation>Closing the TCP connection gracefully ended with an error. Error code = %1 (“%2”).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Тайм-аут ожидания ответа на сообщение «%1» (с момента начала передачи сообщения прошло более %2 миллисекунд).</source>
        <translation>Timeout waiting for the answer to the message “%1” (more than %2 milliseconds have passed since the message began to be sent).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Тайм-аут передачи серверу сообщения «%1» (ждали %2 миллисекунд).</source>
        <translation>Timeout sending the message “%1” to the server (waited %2 milliseconds).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Тайм-аут установления соединения с сервером (ждали %1 миллисекунд).</source>
        <translation>Timeout connecting to the server (waited %1 milliseconds).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Тайм-аут процедуры корректного завершения соединения с сервером (ждали %1 миллисекунд).</source>
        <translation>Timeout closing the connection with the server gracefully (waited %1 milliseconds).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Имя пользователя «%1» для авторизации на сервере занимает в кодировке UTF-8 %2 байтов, а в сообщении «%3» для него отведено только 31 байт. Укажите в параметрах сервера более короткое имя пользователя.</source>
        <translation>The user name “%1” for authorisation on the server takes %2 bytes in UTF-8, but the message “%3” has room for only 31 bytes. Give a shorter user name in the server&apos;s parameters.</translation>
    </message>
    <message>
        <location filename="../operations/campaign_safety.cpp" line="-116"/>
        <source>не начато: пилотная волна не прошла</source>
        <translation>not started: the pilot wave failed</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>остановлено: %1 % отказов</source>
        <translation>stopped: %1 % refused</translation>
    </message>
    <message>
        <location filename="../operations/run_pace.cpp" line="+6"/>
        <source>%1 (больше не пытаемся после %2)</source>
        <translation>%1 (gave up after %2)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%n попытки|%n попыток|%n попыток</source>
        <translation>%n attempt|%n attempts</translation>
    </message>
    <message>
        <location filename="../operations/time_window.cpp" line="+109"/>
        <source>остановлено: время окончания</source>
        <translation>stopped: end time</translation>
    </message>
    <message>
        <location filename="../operations/waves.cpp" line="+109"/>
        <source>не начато: волна %1 не прошла</source>
        <translation>not started: wave %1 failed</translation>
    </message>
    <message>
        <location filename="../operations/verification.cpp" line="+16"/>
        <source>версия %1 подтверждена</source>
        <translation>version %1 confirmed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>вернулось с версией %1</source>
        <translation>came back with version %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>не вернулось в течение %1</source>
        <translation>did not come back within %1</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>%1 ч</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 мин</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
</context>
<context>
    <name>report</name>
    <message>
        <location filename="../operations/report.cpp" line="+168"/>
        <source>В журналах больше %1 серверов: отчёт по ним не составить.</source>
        <translation>The journals name more than %1 servers: no report can be made of them.</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>Журнал «%1» не удалось прочитать для отчёта.</source>
        <translation>The journal “%1” could not be read for the report.</translation>
    </message>
    <message>
        <location line="+257"/>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 мин</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 ч</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%n сутки|%n суток|%n суток</source>
        <translation>%n day|%n days</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>не завершена (прервана)</source>
        <translation>not ended (interrupted)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>завершена</source>
        <translation>finished</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>отменена</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>остановлена аварийным порогом</source>
        <translation>stopped by the emergency threshold</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>без итога</source>
        <translation>no outcome</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Не указан ни один журнал для отчёта.</source>
        <translation>No journal was given for the report.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Журналы «%1» и «%2» записаны для разных кампаний: различаются операция, файл, имя файла на устройстве или датчики. Отчёт делается по журналам одной кампании.</source>
        <translation>The journals “%1” and “%2” were written for different campaigns: the operation, the file, the file name on the devices or the sensors differ. A report is made from the journals of one campaign.</translation>
    </message>
    <message>
        <location line="+102"/>
        <source>ru</source>
        <translation>en</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Отчёт о кампании: %1</source>
        <translation>Campaign report: %1</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Операция</source>
        <translation>Operation</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>«%1», %2, CRC-32 %3</source>
        <translation>“%1”, %2, CRC-32 %3</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%n байт|%n байта|%n байт</source>
        <translation>%n byte|%n bytes</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Имя файла на устройствах</source>
        <translation>File name on the devices</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Датчики</source>
        <translation>Sensors</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Отпечаток конфигурации</source>
        <translation>Configuration fingerprint</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Части конфигурации</source>
        <translation>Shards</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+28"/>
        <source>Начало</source>
        <translation>Start</translation>
    </message>
    <message>
        <location line="-27"/>
        <source>Конец</source>
        <translation>End</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Длительность</source>
        <translation>Duration</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>завершены все журналы</source>
        <translation>every journal finished</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>не все журналы завершены</source>
        <translation>not every journal ended</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+19"/>
        <source>Состояние</source>
        <translation>State</translation>
    </message>
    <message>
        <location line="-17"/>
        <location line="+245"/>
        <source>Устройств</source>
        <translation>Devices</translation>
    </message>
    <message>
        <location line="-244"/>
        <source>%n устройство|%n устройства|%n устройств</source>
        <translation>%n device|%n devices</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Составлен по %n журналу|Составлен по %n журналам|Составлен по %n журналам</source>
        <translation>Made from %n journal|Made from %n journals</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Журнал</source>
        <translation>Journal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Часть</source>
        <translation>Shard</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Запусков</source>
        <translation>Runs</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>С итогом</source>
        <translation>With an outcome</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Последняя запись</source>
        <translation>Last record</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>строка %1 оборвана при записи и пропущена</source>
        <translation>line %1 was torn while written and is skipped</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Итоги</source>
        <translation>Outcomes</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Без итога: устройства конфигурации, для которых журнал не записал исхода (работа прервана до них).</source>
        <translation>No outcome: devices of the configuration for which the journal recorded no outcome (the run was cut off before them).</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Ход работы</source>
        <translation>Progress over time</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Столбцы: устройства с итогом за %1 по классам (левая шкала); линия: успешные с начала (правая шкала).</source>
        <translation>Bars: devices with an outcome per %1 by class (left scale); line: successes since the start (right scale).</translation>
    </message>
    <message>
        <location line="+67"/>
        <source>линия: успешно с начала</source>
        <translation>line: succeeded since the start</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>(без текста)</source>
        <translation>(no text)</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>ещё %n причина|ещё %n причины|ещё %n причин</source>
        <translation>%n more reason|%n more reasons</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Неудачи по классам и причинам</source>
        <translation>Failures by class and reason</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Неудач нет.</source>
        <translation>No failures.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Серверы</source>
        <translation>Servers</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+135"/>
        <source>Сервер</source>
        <translation>Server</translation>
    </message>
    <message>
        <location line="-131"/>
        <source>Первый итог</source>
        <translation>First outcome</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Последний итог</source>
        <translation>Last outcome</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>И ещё %n сервер.|И ещё %n сервера.|И ещё %n серверов.</source>
        <translation>And %n more server.|And %n more servers.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Неудачи по серверам</source>
        <translation>Failures by server</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Сервер %1: %2</source>
        <translation>Server %1: %2</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>И ещё %n сервер с неудачами.|И ещё %n сервера с неудачами.|И ещё %n серверов с неудачами.</source>
        <translation>And %n more server with failures.|And %n more servers with failures.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Прочитанные значения</source>
        <translation>Values read</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>ещё %n значение|ещё %n значения|ещё %n значений</source>
        <translation>%n more value|%n more values</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Устройства с неудачей</source>
        <translation>Failed devices</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Класс</source>
        <translation>Class</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Причина</source>
        <translation>Reason</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>И ещё %n устройство с неудачей не показано (все они — в журнале и в --results).|И ещё %n устройства с неудачей не показаны (все они — в журнале и в --results).|И ещё %n устройств с неудачей не показаны (все они — в журнале и в --results).</source>
        <translation>And %n more failed device is not listed (every one is in the journal and in --results).|And %n more failed devices are not listed (every one is in the journal and in --results).</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Отчёт составлен: %1, компьютер %2, %3.</source>
        <translation>Report made by %1 on the computer %2, %3.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Не удалось записать отчёт «%1»: %2.</source>
        <translation>Could not write the report “%1”: %2.</translation>
    </message>
</context>
<context>
    <name>server</name>
    <message>
        <location filename="../config/config.cpp" line="-347"/>
        <source>Сервер с адресом «%1» и номером порта %2 уже есть в текущей конфигурации.</source>
        <translation>The server with the address “%1” and port %2 is already in the current configuration.</translation>
    </message>
    <message>
        <location line="+51"/>
        <location filename="../config/device_import.cpp" line="-421"/>
        <location filename="../ui/table_devices.cpp" line="-142"/>
        <location line="+43"/>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../config/device_import.cpp" line="+2"/>
        <location filename="../ui/table_devices.cpp" line="-42"/>
        <location line="+43"/>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <location line="+239"/>
        <location filename="../config/device_import.cpp" line="+292"/>
        <source>Слишком много серверов в конфигурации. Должно быть не более %1.</source>
        <translation>Too many servers in the configuration. There must be at most %1.</translation>
    </message>
</context>
<context>
    <name>servers</name>
    <message>
        <location filename="../config/config_reader.cpp" line="+31"/>
        <location filename="../ui/editserverdialog.cpp" line="-22"/>
        <source>Недостаточно памяти для нового сервера.</source>
        <translation>Not enough memory for a new server.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Недостаточно памяти для новой таблицы серверов.</source>
        <translation>Not enough memory for a new server table.</translation>
    </message>
</context>
<context>
    <name>upload_firmware</name>
    <message>
        <location filename="../operations/action.cpp" line="-172"/>
        <source>Прервать закачку</source>
        <translation>Stop the upload</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, закачка прошивки будет прервана. На
всех устройствах, которые будут успешно прошиты к моменту
прерывания закачки, останется новая прошивка, на всех остальных -
старая.</source>
        <translation>If you press this button, the firmware upload stops. The devices
that have been flashed successfully by then keep the new
firmware, all others keep the old
one.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Если закачка будет прервана, на всех устройствах, закачка на которые не была завершена к моменту нажатия кнопки «Да», останется старая прошивка.

Вы уверены, что хотите прервать закачку?</source>
        <translation>If the upload is stopped, every device whose upload has not finished by the time you press “Yes” keeps its old firmware.

Are you sure you want to stop the upload?</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если вы нажмёте эту кнопку, закачка не будет прервана (всё
будет так, как если бы вы не нажимали кнопку «Прервать закачку»).</source>
        <translation>If you press this button, the upload is not stopped (everything
stays as if you had not pressed “Stop the upload”).</translation>
    </message>
</context>
<context>
    <name>upload_other</name>
    <message>
        <location line="+25"/>
        <source>Прервать закачку</source>
        <translation>Stop the upload</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, закачка файла будет прервана. На всех
устройствах, для которых закачка файла будет успешно завершена к
моменту прерывания закачки, останется новый файл, на всех остальных
- старый.</source>
        <translation>If you press this button, the file upload stops. The devices
on which the upload has finished successfully by then keep the
new file, all others keep the
old one.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Если закачка файла будет прервана, на всех устройствах, закачка на которые не была завершена к моменту нажатия кнопки «Да», останется старый файл.

Вы уверены, что хотите прервать закачку?</source>
        <translation>If the file upload is stopped, every device whose upload has not finished by the time you press “Yes” keeps its old file.

Are you sure you want to stop the upload?</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если вы нажмёте эту кнопку, закачка не будет прервана (всё
будет так, как если бы вы не нажимали кнопку «Прервать закачку»).</source>
        <translation>If you press this button, the upload is not stopped (everything
stays as if you had not pressed “Stop the upload”).</translation>
    </message>
</context>
<context>
    <name>upload_settings</name>
    <message>
        <location line="-32"/>
        <source>Прервать закачку</source>
        <translation>Stop the upload</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Если вы нажмёте эту кнопку, закачка файла настроек будет прервана.
На всех устройствах, на которые этот файл будет полностью закачан
к моменту прерывания закачки, останутся новые настройки, на всех
остальных - старые.</source>
        <translation>If you press this button, the settings file upload stops.
The devices that have received the whole file by then
keep the new settings, all others
keep the old ones.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Если закачка будет прервана, на всех устройствах, закачка на которые не была завершена к моменту нажатия кнопки «Да», останутся старые настройки.

Вы уверены, что хотите прервать закачку?</source>
        <translation>If the upload is stopped, every device whose upload has not finished by the time you press “Yes” keeps its old settings.

Are you sure you want to stop the upload?</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если вы нажмёте эту кнопку, закачка не будет прервана (всё
будет так, как если бы вы не нажимали кнопку «Прервать закачку»).</source>
        <translation>If you press this button, the upload is not stopped (everything
stays as if you had not pressed “Stop the upload”).</translation>
    </message>
</context>
<context>
    <name>write</name>
    <message>
        <location filename="../config/config_file.cpp" line="+1"/>
        <location filename="../ui/enterpassworddialog.cpp" line="+4"/>
        <source>Новый пароль</source>
        <translation>New password</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Не удалось открыть для записи (или создать) файл «%1».</source>
        <translation>Could not open (or create) the file “%1” for writing.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка при начале записи конфигурации в файл «%1».</source>
        <translation>Error when starting to write the configuration into the file “%1”.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка при записи конфигурации в файл «%1».</source>
        <translation>Error while writing the configuration into the file “%1”.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Ошибка при записи конфигурации в файл «%1»: пытались записать %2 байтов, а записали %3.</source>
        <translation>Error while writing the configuration into the file “%1”: %2 bytes were to be written, %3 were written.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Причина: %1.</source>
        <translation>Reason: %1.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка при завершении записи конфигурации в файл «%1».</source>
        <translation>Error when finishing writing the configuration into the file “%1”.</translation>
    </message>
    <message>
        <location filename="../config/config_writer.cpp" line="+17"/>
        <source>Если вы нажмёте эту кнопку, программа не будет формировать новую
конфигурацию и вернётся к предыдущему окну.</source>
        <translation>If you press this button, the program does not make the new
configuration and returns to the previous window.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Если вы нажмёте эту кнопку, программа проигнорирует ошибки.
Сформированная конфигурация будет пригодна для работы, но в ней
будет отсутствовать несколько устройств.</source>
        <translation>If you press this button, the program ignores the errors.
The configuration made will work, but it will lack a
few devices.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Если вы нажмёте эту кнопку, в формируемую конфигурацию будут
включены только те устройства, которые прошли через введённый вами
фильтр, и только те сервера, через которые подключено хотя-бы одно
прошедшее через фильтр устройство.</source>
        <translation>If you press this button, the configuration made holds only
the devices that pass the filter you typed, and only the servers
through which at least one of those devices is connected.</translation>
    </message>
    <message>
        <location line="+222"/>
        <source>Не удалось сформировать текстовое представление конфигурации (подробность в файле журнала). Попробуйте сохранить конфигурацию в файл.</source>
        <translation>Could not make the configuration text (details in the log file). Try saving the configuration to a file.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Текст конфигурации сформирован, однако, из-за неожиданных ошибок (см. файл журнала) в нём пропущена информация по %n устройству. Продолжить?|Текст конфигурации сформирован, однако, из-за неожиданных ошибок (см. файл журнала) в нём пропущена информация по %n устройствам. Продолжить?|Текст конфигурации сформирован, однако, из-за неожиданных ошибок (см. файл журнала) в нём пропущена информация по %n устройствам. Продолжить?</source>
        <translation>The configuration text was made, but because of unexpected errors (see the log file) it lacks the information about %n device. Continue?|The configuration text was made, but because of unexpected errors (see the log file) it lacks the information about %n devices. Continue?</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Через заданный вами фильтр проходят только %1 из %n устройства. Переключить на текстовое представление можно полную конфигурацию, но не отфильтрованную. Либо уберите фильтр, либо создайте новую конфигурацию (например, записав отфильтрованную конфигурацию в файл).|Через заданный вами фильтр проходят только %1 из %n устройств. Переключить на текстовое представление можно полную конфигурацию, но не отфильтрованную. Либо уберите фильтр, либо создайте новую конфигурацию (например, записав отфильтрованную конфигурацию в файл).|Через заданный вами фильтр проходят только %1 из %n устройств. Переключить на текстовое представление можно полную конфигурацию, но не отфильтрованную. Либо уберите фильтр, либо создайте новую конфигурацию (например, записав отфильтрованную конфигурацию в файл).</source>
        <translation>Only %1 of %n device pass the filter you set. Only the whole configuration can be switched to the text view, not the filtered one. Either remove the filter, or make a new configuration (for example, by saving the filtered configuration to a file).|Only %1 of %n devices pass the filter you set. Only the whole configuration can be switched to the text view, not the filtered one. Either remove the filter, or make a new configuration (for example, by saving the filtered configuration to a file).</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Через заданный вами фильтр проходят только %1 из %n устройства. В записываемую конфигурацию будут включены только устройства, прошедшие через фильтр. Продолжить?|Через заданный вами фильтр проходят только %1 из %n устройств. В записываемую конфигурацию будут включены только устройства, прошедшие через фильтр. Продолжить?|Через заданный вами фильтр проходят только %1 из %n устройств. В записываемую конфигурацию будут включены только устройства, прошедшие через фильтр. Продолжить?</source>
        <translation>Only %1 of %n device pass the filter you set. The configuration being written will hold only the devices that pass the filter. Continue?|Only %1 of %n devices pass the filter you set. The configuration being written will hold only the devices that pass the filter. Continue?</translation>
    </message>
    <message>
        <location line="+18"/>
        <source># Содержимое этого файла сформировано программой %1 %2.

</source>
        <translation># The contents of this file were made by the program %1 %2.

</translation>
    </message>
    <message>
        <location filename="../config/protected_file.cpp" line="-20"/>
        <source>Не получится записать эту конфигурацию в зашифрованном виде: текст конфигурации слишком длинный (%1 байтов). Запись в зашифрованном виде возможна только для конфигураций не длиннее %2 байтов. Рекомендуем разбить эту конфигурацию на несколько маленьких. Для этого можно запустить несколько копий программы, везде переключиться на текстовое представление конфигурации и скопировать нужные куски текста через буфер обмена (Ctrl-C/Ctrl-V).</source>
        <translation>This configuration cannot be written encrypted: the configuration text is too long (%1 bytes). Only configurations of at most %2 bytes can be written encrypted. We recommend splitting this configuration into several small ones. To do so, you can start several copies of the program, switch each to the configuration text view and copy the pieces of text you need through the clipboard (Ctrl-C/Ctrl-V).</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Не удалось заархивировать конфигурацию. Библиотека LZMA сказала: «%1».</source>
        <translation>Could not pack the configuration. The LZMA library said: “%1”.</translation>
    </message>
</context>
</TS>
