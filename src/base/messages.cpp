/*
 * Translates a message between English and Russian by matching it against catalogues of templates
 * whose "{}" holes stand for parts made at run time, then filling the other language's template,
 * whose "{N}" holes take those parts by their order. TranslatedPart drives the search. It tries a
 * whole-message template first, then splits the text at each ": " into a place and a reason, then
 * tries the general templates, and tries part templates only for the text of a hole. Each unquoted
 * hole is translated the same way, recursively. The first matching template of the asked kind in
 * catalogue order wins. The locale helpers choose the language from environment values.
 */
#include "base/messages.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <vector>

namespace runline {
namespace {

// One message: as it is composed, with a hole "{}" for each part made as it
// is said (a number, a name, a reason), and in the other language, which
// takes the parts by their order, "{1}" for the first. A part is put in that
// language too when the catalogue knows it. Numbers are said as "what: N"
// where Russian would make a word agree with them.
struct Template {
  // Match reads each "{}" here as a hole of at least one character; a template with no hole must
  // equal the text exactly.
  std::string_view from;  // the language it is composed in, with its holes "{}"
  // Filled takes "{1}" to "{9}" as holes, counted from one. A "{0}", or a number past the holes
  // that were matched, is copied as plain text.
  std::string_view to;    // the other, its holes "{1}", "{2}", ...
  // The kind decides at which step of TranslatedPart a template is tried: kWhole first, kGeneral
  // only after no ": " split gave a reason, kPart last and only for a hole's text.
  enum class Kind {
    kWhole,    // a message, or a reason after its place
    kGeneral,  // a message only when no place and reason read better
    kPart,     // only a part of a message ("from 1 to 19"), never one whole
  } kind = Kind::kWhole;
};

// Short names for the table rows; kWhole is the default and needs none.
constexpr auto kGeneral = Template::Kind::kGeneral;
constexpr auto kPart = Template::Kind::kPart;

// The messages composed in English, with their Russian. Grouped by the room
// that says them; a new English message joins its group.
constexpr Template kToRussian[] = {
    // The parts that many messages hold.
    {"from {} to {}", "от {1} до {2}", kPart},
    {"a whole number of {} {}", "целое число {1} {2}", kPart},
    {"a whole number {}", "целое число {1}", kPart},
    {"milliseconds", "миллисекунд", kPart},
    {"a percentage {}", "процент {1}", kPart},
    {"one or two (its first and second phrase)", "одно или два (его первая и вторая фраза)", kPart},
    {"one", "одно", kPart},
    // The system's reasons (strerror), as the C library says them.
    {"No such file or directory", "нет такого файла или папки"},
    {"Permission denied", "нет доступа"},
    {"Is a directory", "это папка"},
    {"Not a directory", "это не папка"},
    {"No such device", "нет такого устройства"},
    {"No such device or address", "нет такого устройства или адреса"},
    {"Device or resource busy", "устройство занято"},
    {"Input/output error", "ошибка ввода-вывода"},
    {"Invalid argument", "недопустимый аргумент"},
    {"No space left on device", "на устройстве нет места"},
    {"Read-only file system", "файловая система только для чтения"},
    {"File name too long", "слишком длинное имя файла"},
    {"Too many levels of symbolic links", "слишком много уровней символических ссылок"},
    {"Connection refused", "в соединении отказано"},
    {"Network is unreachable", "сеть недоступна"},
    {"No route to host", "нет пути к узлу"},
    {"Operation not permitted", "операция не разрешена"},
    {"Message too long", "сообщение слишком длинное"},
    {"Broken pipe", "канал закрыт"},
    {"Name or service not known", "имя или служба неизвестны"},
    {"Temporary failure in name resolution", "временный сбой поиска имени"},
    // A person's words (app/phrases.cpp).
    {"character {} of the message is not valid UTF-8", "знак {1} сообщения — не UTF-8"},
    {"character {} of the message, {}, is not on the sign: it draws printable ASCII and the Cyrillic letters "
     "А-я",
     "знак {1} сообщения, {2}, не показать на табло: оно рисует печатные знаки ASCII и кириллицу А-я"},
    {"the message is empty: give {} characters", "сообщение пустое: дайте {1} знаков"},
    {"the message has {} characters; the sign holds at most {}",
     "знаков в сообщении: {1}; на табло помещается не больше {2}"},
    {"one line too many: a phrases file has {} lines, one per phrase of the show",
     "лишняя строка: строк в файле фраз — {1}, по одной на фразу показа"},
    // A show file (app/show_file.cpp).
    {"{} is not an effect: an item starts with an effect {}",
     "{1} — не эффект: пункт начинается с эффекта {2}"},
    {"{}: '*' is followed by the count, {}", "{1}: после «*» идёт число раз, {2}"},
    {"{} is not an effect {} with an optional *COUNT", "{1} — не эффект {2} с необязательным *ЧИСЛО"},
    {"there is no effect {}: the effects are {}", "эффекта {1} нет: эффекты — {2}"},
    {"a count of {}: an item plays {} times", "число раз {1}: пункт играет {2} раз"},
    {"after a quoted message, only another quoted message may follow: {}",
     "за сообщением в кавычках может идти только другое сообщение в кавычках: {1}"},
    {"the quote that opens message {} is not closed", "не закрыта кавычка, открывающая сообщение {1}"},
    {"a backslash inside quotes escapes only \\\" and \\\\",
     "обратная косая черта в кавычках экранирует только \\\" и \\\\"},
    {"the show passes a day here; a show lasts at most {} hours",
     "здесь показ длится больше суток; показ идёт не больше {1} часов"},
    {"effect {} shows no words (the effects with words are {})",
     "эффект {1} не показывает слов (эффекты со словами: {2})"},
    {"{} messages: effect {} takes {}", "сообщений: {1}; эффект {2} берёт {3}"},
    {"the second message: {}", "второе сообщение: {1}"},
    {"larger than {} KB; a show file lists at most {} short lines",
     "больше {1} КБ; в файле показа не больше {2} коротких строк"},
    {"not UTF-8 text; a show file is UTF-8", "текст не в UTF-8; файл показа пишут в UTF-8"},
    {"more than {} items; a show holds {}", "пунктов больше {1}; в показе их {2}"},
    {"no items; a show file lists {} effects, one per line (\"9 ОТКРЫТО\")",
     "нет пунктов; в файле показа {1} эффектов, по одному в строке («9 ОТКРЫТО»)"},
    {"{}: a count follows the effect at once, as in {}*2; words that begin with '*' are quoted",
     "{1}: число раз идёт сразу за эффектом, как в {2}*2; слова, что начинаются с «*», берут в кавычки"},
    // The serial port (live/serial_port.cpp), ahead of the files' "cannot
    // read {}: {}", which would take its longer forms.
    {"cannot read the settings of {}: {}", "не прочитать настройки {1}: {2}"},
    {"cannot read from {}: {}", "не прочитать из {1}: {2}"},
    {"cannot write to {}: {}", "не записать в {1}: {2}"},
    {"cannot set raw {}: {}", "не перевести {1} в сырой режим: {2}"},
    {"cannot set {} baud on {}: {}", "не задать {1} бод на {2}: {3}"},
    {"cannot set {} to {} baud: the rate is from {} to {}",
     "не задать {1} скорость {2} бод: скорость — от {3} до {4}"},
    {"{} cannot make {} baud (it comes to {})", "{1} не даёт {2} бод (выходит {3})"},
    {"{} did not take what was written in {} ms", "{1} не принял записанное за {2} мс"},
    {"{} is the terminal this program runs in, not a serial port",
     "{1} — терминал, в котором идёт эта программа, а не последовательный порт"},
    {"{} is the system console, not a serial port", "{1} — системная консоль, а не последовательный порт"},
    {"{} is the pseudo-terminals' multiplexer, not a serial port",
     "{1} — мультиплексор псевдотерминалов, а не последовательный порт"},
    {"{} is a virtual console, not a serial port", "{1} — виртуальная консоль, а не последовательный порт"},
    {"{} is not a serial port (a device the system lists as no terminal), so it was not opened",
     "{1} — не последовательный порт (система не числит это устройство терминалом), поэтому он не открыт"},
    {"{} is not a serial port (a {} device), so it was not opened",
     "{1} — не последовательный порт (устройство {2}), поэтому он не открыт"},
    // The board's image and its write through the bootloader (board/*.cpp).
    {"this build carries no board images (it was built without avr-gcc)",
     "в этой сборке нет образов для плат (она собрана без avr-gcc)"},
    {"the show does not fit the {}: it needs {} bytes of flash, the board has {}",
     "показ не помещается в {1}: байт флеш-памяти ему нужно {2}, у платы их {3}"},
    {"the modules: 1 to {}, not {}", "модулей: от 1 до {1}, не {2}"},
    {"the intensity: 0 to {}, not {}", "яркость: от 0 до {1}, не {2}"},
    {"The port is gone: {}", "Порт пропал: {1}"},
    {"was the board unplugged?", "плату отключили?"},
    {"Cancelled: the board waits in its bootloader, and the next write goes ahead.",
     "Отменено: плата ждёт в загрузчике, и следующая запись пройдёт."},
    {"The image takes {} bytes; the {} has room for {}.", "Образу нужно байт: {1}; в {2} места на {3}."},
    {"The bootloader stopped answering while {}: was the board unplugged or reset?",
     "Загрузчик перестал отвечать при {1}: плату отключили или сбросили?"},
    {"reading the signature", "чтении подписи", kPart},
    {"writing at {}", "записи по адресу {1}", kPart},
    {"verifying at {}", "проверке по адресу {1}", kPart},
    {"writing", "записи", kPart},
    {"verifying", "проверке", kPart},
    {"leaving", "выходе из загрузчика", kPart},
    {"No bootloader answered at {} baud: is another program using the port? is it the right board?",
     "Ни один загрузчик не ответил на {1} бод: порт занят другой программой? та ли это плата?"},
    {"The chip on the board is {}, not the {} of the {}: is it the right board?",
     "Микросхема на плате — {1}, а не {2} платы {3}: та ли это плата?"},
    {"an unknown chip (signature {})", "неизвестная микросхема (подпись {1})", kPart},
    {"Verify failed at address {}: wrote {}, read {}.",
     "Проверка не прошла по адресу {1}: записано {2}, прочитано {3}."},
    // The files the command line reads (cli/command_line.cpp).
    {"is {}; give a show file", "это {1}; дайте файл показа"},
    {"{} is {}; give a file of ten short lines", "{1} — это {2}; дайте файл из десяти коротких строк"},
    {"a folder", "папка", kPart},
    {"a FIFO", "FIFO", kPart},
    {"a socket", "сокет", kPart},
    {"a device", "устройство", kPart},
    {"not a regular file", "не обычный файл", kPart},
    {"cannot read it: {}", "не прочитать: {1}"},
    {"cannot read {}: {}", "не прочитать {1}: {2}"},
    {"is a folder; give a show file", "это папка; дайте файл показа"},
    {"{} is larger than {} KB; a phrases file has ten short lines",
     "{1} больше {2} КБ; в файле фраз десять коротких строк"},
    // The options (cli/options.cpp, cli/option_table.cpp).
    {"unknown option {} (see --help)", "неизвестный параметр {1} (см. --help)"},
    {"{} is given twice", "{1} дан дважды"},
    {"{} takes no value", "{1} не берёт значения"},
    {"a value is missing", "нет значения"},
    {"{} applies to {} only", "{1} действует только с {2}"},
    {"{} lays out a pixel controller; a {}:// board is laid out when it is built",
     "{1} раскладывает пиксели контроллера; плату {2}:// раскладывают при её сборке"},
    {"give one of --text, --phrases and --show, once", "дайте один из --text, --phrases и --show, один раз"},
    {"give --offset or --window, not both", "дайте --offset или --window, не оба"},
    {"a colour RRGGBB in hex digits, e.g. FF0000", "цвет RRGGBB шестнадцатеричными цифрами, например FF0000",
     kPart},
    {"RGB, RBG, GRB, GBR, BRG or BGR", "RGB, RBG, GRB, GBR, BRG или BGR", kPart},
    {"a number from 0.1 to 10, e.g. 2.2", "число от 0,1 до 10, например 2.2", kPart},
    {"a size WxH, each {}", "размер ШxВ, каждое {1}", kPart},
    {"X,Y in pixels of the matrix, e.g. 0,4", "X,Y в пикселях матрицы, например 0,4", kPart},
    {"an effect {} or a range N-M of them", "эффект {1} или их диапазон N-M", kPart},
    {"{} ends before it starts", "{1} кончается раньше, чем начинается"},
    {"the file name is empty", "имя файла пустое"},
    {"more than {} presses", "нажатий больше {1}"},
    {"the times must be in ascending order", "моменты должны идти по возрастанию"},
    {"the first press must be at 0 ms", "первое нажатие должно быть в 0 мс"},
    // The live URL (cli/live_options.cpp, live/*.cpp).
    {"not a URL of the form {}", "не URL вида {1}"},
    {"unknown scheme {} ({})", "неизвестная схема {1} ({2})"},
    {"the device's path must start with '/', as in {}", "путь устройства должен начинаться с «/», как в {1}"},
    {"the device's path holds a NUL character", "в пути устройства есть знак NUL"},
    {"the IPv6 address has no closing ']'", "у адреса IPv6 нет закрывающей «]»"},
    {"{} is not an IPv6 address", "{1} — не адрес IPv6"},
    {"unexpected {} after the address", "лишнее {1} после адреса"},
    {"the host is missing", "нет узла"},
    {"{} is not a host name or an address", "{1} — не имя узла и не адрес"},
    {"nothing after '?'", "ничего после «?»"},
    {"{} is not a port from 1 to 65535", "{1} — не порт от 1 до 65535"},
    {"unknown option {} ({})", "неизвестный параметр {1} ({2})"},
    {"{}= is given twice", "{1}= дан дважды"},
    {"{} is a broadcast address; artnet:// sends to one node: give the node's own address",
     "{1} — широковещательный адрес; artnet:// шлёт одному узлу: дайте его собственный адрес"},
    {"sync {} is not 0 or 1", "sync {1} — не 0 и не 1"},
    {"id {} is not a destination id {}", "id {1} — не номер получателя {2}"},
    {"interface {} is not the IPv4 address of a local interface",
     "interface {1} — не адрес IPv4 сетевого интерфейса этой машины"},
    {"baud {} is not one of {}", "baud {1} — не одна из скоростей {2}"},
    {"baud {} is not a whole rate {}", "baud {1} — не целая скорость {2}"},
    {"universe {} is not a {} {}", "universe {1} — не {2} {3}"},
    {"port-address", "port-address", kPart},
    {"universe", "вселенная", kPart},
    {"the sign takes {} universes, {}{} to {}, past the last one, {}",
     "табло занимает вселенных: {1}, {2}{3}–{4}, дальше последней, {5}"},
    {"--panel {} does not tile the matrix {}: its width and height must divide the matrix's",
     "--panel {1} не делит матрицу {2}: её ширина и высота должны делиться на ширину и высоту панели"},
    {"the sign (96x7 LEDs at scale {}, placed at {}) has no pixel on the matrix {}",
     "у табло (96x7 светодиодов в масштабе {1}, место {2}) нет ни пикселя на матрице {3}"},
    {"the matrix {} takes more than 63999 universes' worth of channels",
     "матрице {1} нужно каналов больше, чем в 63999 вселенных"},
    {"--start-channel {} leaves no room for a pixel of {} channels in a universe of {}",
     "--start-channel {1} не оставляет места для пикселя (каналов: {2}) во вселенной (каналов: {3})"},
    {"no such device (is the board plugged in?)", "нет такого устройства (плата подключена?)"},
    {"not a serial port (a terminal device)", "не последовательный порт (не терминал)"},
    {"cannot set it raw at {} baud: {}", "не перевести в сырой режим на {1} бод: {2}"},
    {"interface {} is not an IPv4 address", "interface {1} — не адрес IPv4"},
    {"cannot send from interface {}: {}", "не отправить с интерфейса {1}: {2}"},
    {"the host {} does not resolve ({})", "узел {1} не находится ({2})"},
    {"{} of {} packets not sent: {}", "не отправлено пакетов: {1} из {2}: {3}"},
    {"the send buffer was full", "буфер отправки был полон"},
    {"{} of {} frames not sent: {}", "не отправлено кадров: {1} из {2}: {3}"},
    {"the network is down", "сеть не работает"},
    {"no such device {} (is the board plugged in?)", "нет такого устройства {1} (плата подключена?)"},
    {"cannot reach {}: {}", "не добраться до {1}: {2}"},
    {"cannot open {}: {}", "не открыть {1}: {2}"},
    {"{} is in use by another program", "{1} занят другой программой"},
    {"{} went away (unplugged?): {}", "{1} пропал (отключён?): {2}"},
    {"gone (unplugged?): {}", "пропал (отключён?): {1}"},
    {"{} is not a serial port (a terminal device)", "{1} — не последовательный порт (не терминал)"},
    {"the matrix {} is {} bytes a picture, more than the {} that 1 Gbit/s carries in the {} ms the show's "
     "quickest pictures stand: the show will fall behind its time",
     "матрице {1} нужно байт на картинку: {2}, больше {3}, что 1 Гбит/с несёт за {4} мс, пока стоят самые "
     "быстрые картинки показа: показ отстанет от своего времени"},
    // The exporter (export/*.cpp) and what a host saves (encode/saves.cpp).
    {"the show raised: {}", "показ сообщил: {1}"},
    {"{} needs --at MS, the moment to show", "{1} нужен --at MS, момент для показа"},
    {"--from must not be later than --to", "--from не должен быть позже --to"},
    {"{} needs -o FILE (or -o - for standard output)",
     "{1} нужен -o ФАЙЛ (или -o - для стандартного вывода)"},
    {"--show plays its own effects; leave out --effect", "--show играет свои эффекты; уберите --effect"},
    {"{} writes a file; --live sends the show instead", "{1} пишет файл, а --live отправляет показ"},
    {"--effect plays the show pressed once at 0; leave out --press-at",
     "--effect играет показ с одним нажатием в 0; уберите --press-at"},
    {"--effect chooses the span itself; leave out --from and --to",
     "--effect сам выбирает отрезок; уберите --from и --to"},
    {"{} shows one moment: --effect takes one effect, not a range",
     "{1} показывает один момент: --effect берёт один эффект, не диапазон"},
    {"unknown format {} ({})", "неизвестный формат {1} ({2})"},
    {"{} is binary; not writing it to a terminal (use -o FILE)",
     "{1} — двоичный; в терминал не пишется (дайте -o ФАЙЛ)"},
    {"{} is later than the show's last tick at {}", "{1} позже последнего такта показа в {2}"},
    {"playing on {}; Ctrl+C stops", "показ идёт на {1}; Ctrl+C останавливает"},
    {"playing on {} again and again; Ctrl+C stops", "показ идёт на {1} снова и снова; Ctrl+C останавливает"},
    {"picture {} of {}", "картинка {1} из {2}"},
    {"the show did not end within {} minutes after the last press",
     "показ не кончился за {1} мин после последнего нажатия"},
    {"{} ms is longer than a day; choose a part with --from and --to",
     "{1} мс — дольше суток; выберите часть с --from и --to"},
    {"the show's pictures change until {} ms, more than a day; leave out the late presses",
     "картинки показа меняются до {1} мс, дольше суток; уберите поздние нажатия"},
    {"no home folder to keep the E1.31 source id in; a new one serves this run",
     "нет домашней папки, чтобы хранить id источника E1.31; на этот запуск взят новый"},
    {"cannot keep the E1.31 source id ({}); a new one serves this run",
     "не сохранить id источника E1.31 ({1}); на этот запуск взят новый"},
    {"not a file name", "не имя файла"},
    {"{} on {}: {} bytes of {} ({})", "{1} на {2}: байт {3} из {4} ({5})"},
    {"the player and the test pattern", "плеер и проверочный узор", kPart},
    {"the player, the settings and the show", "плеер, настройки и показ", kPart},
    {"the bootloader answered at {} baud, signature {} ({}); {} bytes written and verified in {}.{} s",
     "загрузчик ответил на {1} бод, подпись {2} ({3}); записано и проверено байт: {4} за {5},{6} с"},
    {"the bootloader answered, signature {} ({}); {} bytes written and verified in {}.{} s",
     "загрузчик ответил, подпись {1} ({2}); записано и проверено байт: {3} за {4},{5} с"},
    // The window's command line (window/main.cpp).
    {"no display (neither DISPLAY nor WAYLAND_DISPLAY is set); try 'xvfb-run runline', or runline-export for "
     "the show without a window",
     "нет дисплея (не заданы ни DISPLAY, ни WAYLAND_DISPLAY); попробуйте 'xvfb-run runline' или "
     "runline-export для показа без окна"},
    {"{} is not a folder", "{1} — не папка"},
    {"no such folder", "нет такой папки"},
    {"cannot look at it", "не посмотреть на него"},
    {"cannot read the link", "не прочитать ссылку"},
    {"it is a folder", "это папка"},
    {"too many links", "слишком много ссылок"},
    {"not an open descriptor", "не открытый дескриптор"},
    {"cannot use the descriptor", "не использовать дескриптор"},
    {"cannot open it", "не открыть"},
    {"cannot create a temporary file beside it", "не создать рядом временный файл"},
    {"write failed", "запись не удалась"},
    {"cannot set permissions", "не установить права"},
    {"cannot rename the temporary file", "не переименовать временный файл"},
    // Last, as the most general: an option's value refused.
    {"{} is not {}", "{1} — не {2}", kGeneral},
    {"{} to {}", "{1}–{2}", kPart},
    {"{} and {}", "{1} и {2}", kPart},
    {"{} or {}", "{1} или {2}", kPart},
};

// The texts composed in Russian, the interface's own language, with their
// English: the labels' tooltips and the pause (app/captions.h) and the
// page's own texts.
constexpr Template kToEnglish[] = {
    {"{} — пауза", "{1} — paused"},
    {"Эффект {} · {},{} с", "Effect {1} · {2}.{3} s"},
    {"Эффект {} · нет в этом показе", "Effect {1} · not in this show"},
    {"Слова на табло: от 1 до {} знаков (латиница, кириллица, цифры, знаки):",
     "Words on the sign: 1 to {1} characters (Latin, Cyrillic, digits, signs):"},
    {"Показать", "Show"},
    {"Свой показ", "Your show"},
    {"Пункты показа", "The show's items"},
    {"Пункт ", "Item "},
    {"Эффект", "Effect"},
    {"Слова", "Words"},
    {"Вторые слова", "Second words"},
    {"Раз", "Times"},
    {"Выше", "Up"},
    {"Ниже", "Down"},
    {"Убрать", "Remove"},
    {"Добавить", "Add"},
    {"Открыть…", "Open…"},
    {"Сохранить показ", "Save the show"},
    {"Скачать", "Download"},
    {"Для платы (runline_show.h)", "For the board (runline_show.h)"},
    {"Готовится: ", "Making: "},
    {"Отмена", "Cancel"},
    {"Отменено", "Cancelled"},
    {"Не сохранено: ", "Not saved: "},
    {"runline_show.h кладут в папку скетча, рядом с его .ino, и загружают скетч в плату заново. Как "
     "подключить табло к плате: ",
     "runline_show.h goes into the sketch's folder, beside its .ino, and the sketch is uploaded to the "
     "board again. How to wire the sign to the board: "},
    {", раздел «Wiring».", ", section “Wiring”."},
    {"Плата по USB", "Board over USB"},
    {"Подключить плату", "Connect the board"},
    {"Отключить плату", "Disconnect the board"},
    {"Плата с приёмником runline (firmware/serial или пример SerialSign) показывает то, что на знаке, на "
     "115 200 бод.",
     "A board with runline's receiver (firmware/serial or the SerialSign example) shows what is on the "
     "sign, at 115 200 baud."},
    {"Показ идёт на плату", "The show goes to the board"},
    {"Плата отключена: ", "Board disconnected: "},
    {"Плату по USB подключают из Chrome, Edge или Opera на компьютере: в этом браузере нет Web Serial.",
     "A board over USB is connected from Chrome, Edge or Opera on a computer: this browser has no Web "
     "Serial."},
    {"Эффекты", "Effects"},
};

// Used by Match to find holes, and by FromCatalogue to tell a template that starts with a hole.
constexpr std::string_view kHole = "{}";

// Whether `text` is `pattern` with its holes filled, each with at least one
// character; the holes' texts in order. The shortest fill that lets the
// rest match is taken, so that a hole ends at the first place it can.
bool Match(std::string_view pattern, std::string_view text, std::vector<std::string_view>& holes) {
  // Holes are taken left to right, one per call. With none left, the rest of the pattern must
  // equal the rest of the text exactly, so trailing text makes the match fail.
  const std::size_t hole = pattern.find(kHole);
  if (hole == std::string_view::npos) return pattern == text;
  // The literal before the hole must match. substr clamps to a shorter text, so a text that ends
  // early compares unequal here.
  if (text.substr(0, hole) != pattern.substr(0, hole)) return false;
  // Both sides are consumed up to the hole, and the pattern's "{}" itself is dropped, so the hole
  // now starts at text[0].
  text.remove_prefix(hole);
  pattern.remove_prefix(hole + kHole.size());
  // The literal between this hole and the next (or the pattern's end). For "cannot read {}: {}"
  // after the first hole it is ": "; after the last hole it is empty.
  const std::string_view next = pattern.substr(0, pattern.find(kHole));
  // Starting at 1 keeps every hole non-empty. Trying lengths in ascending order makes the shortest
  // fill win: for "cannot read a: b.txt: Permission denied" the first hole is "a", and the second
  // hole takes "b.txt: Permission denied".
  for (std::size_t n = 1; n <= text.size(); ++n) {
    // Skips any length the literal does not follow at once. With an empty literal (two adjacent
    // holes, or a hole at the end), every length goes to the recursion, which for a final hole
    // succeeds only when it takes the whole rest.
    if (!next.empty() && text.substr(n, next.size()) != next) continue;
    // Push, recurse, pop on failure. A false result leaves `holes` as it was on entry, so the
    // caller's earlier holes stay in order.
    holes.push_back(text.substr(0, n));
    if (Match(pattern, text.substr(n), holes)) return true;
    holes.pop_back();
  }
  // No length of this hole lets the rest of the pattern match.
  return false;
}

// Declared ahead because Filled translates each hole through TranslatedPart, which in turn calls
// FromCatalogue and Filled.
std::optional<std::string> TranslatedPart(std::string_view text, bool part, Language language);

// A template in `language` with its holes, each in `language` where known.
// A quoted part is what a person wrote, kept as written.
std::string Filled(std::string_view to, const std::vector<std::string_view>& holes, Language language) {
  // Built by copying `to` one character at a time and splicing in a hole's text wherever "{N}"
  // stands.
  std::string out;
  for (std::size_t i = 0; i < to.size(); ++i) {
    // A hole is exactly three characters: '{', one digit, '}'. A '{' near the end cannot read past
    // the string because of the i + 2 check.
    const bool hole = to[i] == '{' && i + 2 < to.size() && to[i + 2] == '}' &&
                      std::isdigit(static_cast<unsigned char>(to[i + 1]));
    // Zero-based index of the hole. A non-hole gets holes.size() so that it falls into the copy
    // below. '0' wraps to a huge index, so "{0}" is copied literally too.
    const auto n = hole ? static_cast<std::size_t>(to[i + 1] - '1') : holes.size();
    // Not a hole, or a hole number beyond the matched parts: the character is kept as is.
    if (n >= holes.size()) {
      out += to[i];
      continue;
    }
    // Match never yields an empty hole, so front() is defined. A part that starts with a quote is
    // a person's own words and stays untranslated.
    const bool quoted = holes[n].front() == '\'' || holes[n].front() == '"';
    // An unquoted part is translated as a part; if nothing knows it, as with a file path, it is
    // kept. For "cannot read /x: Permission denied", "/x" is kept and "Permission denied" becomes
    // "нет доступа".
    out += quoted ? std::string(holes[n])
                  : TranslatedPart(holes[n], true, language).value_or(std::string(holes[n]));
    // Steps over the digit and the closing brace; the loop's ++i passes the '{'.
    i += 2;
  }
  return out;
}

// Searches one catalogue for the first template of `kind` that matches `text`, and fills its
// other-language form.
std::optional<std::string> FromCatalogue(std::string_view text, Template::Kind kind, Language language) {
  std::vector<std::string_view> holes;
  // The table is picked by the target language: kToRussian holds the English forms, kToEnglish the
  // Russian ones.
  for (const Template& t : language == Language::kRussian ? std::span<const Template>(kToRussian)
                                                          : std::span<const Template>(kToEnglish)) {
    // Needed because a template that matched but was rejected below leaves its holes behind; a
    // failed Match leaves none.
    holes.clear();
    // Only templates of the asked kind take part, so a kPart template such as "{} or {}" never
    // swallows a whole message.
    if (t.kind != kind || !Match(t.from, text, holes)) continue;
    // A message's first part is a name or a value, never "WHERE: ...".
    if (t.from.starts_with(kHole) && holes.front().find(": ") != std::string_view::npos) continue;
    // First match in table order wins, so a specific template has to stand ahead of a general one
    // that also matches.
    return Filled(t.to, holes, language);
  }
  // No template of this kind fits, or every fit was rejected above.
  return std::nullopt;
}

// A whole message, or (`part`) a part of one: a message the catalogue holds,
// else "WHERE: REASON" with the place as it is (a file, an option, a URL)
// but for a reason it ends in, else the general forms.
std::optional<std::string> TranslatedPart(std::string_view text, bool part, Language language) {
  // A message the catalogue knows whole is preferred to any split at its colons.
  if (auto whole = FromCatalogue(text, Template::Kind::kWhole, language)) return whole;
  // Each ": " is tried from the left, and the first split whose whole remainder translates wins.
  // If the remainder is unknown, the next colon is tried.
  for (std::size_t colon = text.find(": "); colon != std::string_view::npos;
       colon = text.find(": ", colon + 1)) {
    // The reason is translated as a message, not a part, and may itself split. "URL: the network
    // is down: Broken pipe" gives the reason "the network is down: Broken pipe", which splits
    // again into "сеть не работает: канал закрыт".
    auto reason = TranslatedPart(text.substr(colon + 2), false, language);
    // This tail is not a known reason; a later colon may still give one.
    if (!reason) continue;
    // A place may end in a reason of its own: "URL: the network is down: WHY".
    const std::string_view where = text.substr(0, colon);
    // The place is translated if it is itself a known message, else kept as written; "URL" from
    // the example above stays as it is.
    return TranslatedPart(where, false, language).value_or(std::string(where)) + ": " + *reason;
  }
  // General forms come only after no colon split worked, so "{} is not {}" does not take a message
  // that has a known reason.
  if (auto general = FromCatalogue(text, kGeneral, language)) return general;
  // Part templates apply only to a hole's text, or to a place or reason, never to the top-level
  // message.
  if (part) return FromCatalogue(text, kPart, language);
  // Unknown: the caller decides what to show.
  return std::nullopt;
}

}  // namespace

// Only the exact lowercase codes are known; any other name, including the empty one, gives none.
std::optional<Language> LanguageNamed(std::string_view name) {
  if (name == "ru") return Language::kRussian;
  if (name == "en") return Language::kEnglish;
  return std::nullopt;
}

// The language code is the text before the first '_', '.', '@' or '-'. It is lowercased, so
// "RU_ru.UTF-8" gives Russian, while "C" and "POSIX" give none.
std::optional<Language> LanguageOfLocale(std::string_view locale) {
  // "ll", "ll_CC", "ll.charset", "ll_CC.charset@modifier", any case.
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@-"));
  // std::tolower is given an unsigned char, so a byte above 127 is not passed as a negative value.
  std::string lower(language);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return LanguageNamed(lower);
}

// Takes the first of the three values that is set and non-empty, in the order LC_ALL, LC_MESSAGES,
// LANG.
std::optional<Language> LanguageOfEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    // The first set value decides even when it names no known language. With LC_ALL="C" and
    // LANG="ru_RU", the result is none and LANG is never read.
    if (value && *value) return LanguageOfLocale(value);
  }
  // None of the three is set, or each is empty.
  return std::nullopt;
}

// The message is translated as a whole message, so a bare part such as "milliseconds" on its own
// gives none.
std::optional<std::string> Translated(std::string_view message, Language language) {
  return TranslatedPart(message, false, language);
}

// An unknown message is shown as it was composed.
std::string Localized(std::string_view message, Language language) {
  return Translated(message, language).value_or(std::string(message));
}

}  // namespace runline
