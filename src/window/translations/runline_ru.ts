<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>TForm1</name>
    <message>
        <source>Show from the file </source>
        <translation>Показ из файла </translation>
    </message>
    <message>
        <source>Show not opened: </source>
        <translation>Показ не открыт: </translation>
    </message>
    <message>
        <source>The changed show was not read; the one before plays on: </source>
        <translation>Изменённый показ не прочитан, идёт прежний: </translation>
    </message>
    <message>
        <source>Open a show</source>
        <translation>Открыть показ</translation>
    </message>
    <message>
        <source>Shows (*.txt);;All files (*)</source>
        <translation>Показы (*.txt);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Save GIF…</source>
        <translation>Сохранить GIF…</translation>
    </message>
    <message>
        <source>Save for the board…</source>
        <translation>Сохранить для платы…</translation>
    </message>
    <message>
        <source>Open a show…</source>
        <translation>Открыть показ…</translation>
    </message>
    <message>
        <source>Write to the board…</source>
        <translation>Записать на плату…</translation>
    </message>
    <message>
        <source>Save GIF</source>
        <translation>Сохранить GIF</translation>
    </message>
    <message>
        <source>GIF animation (*.gif)</source>
        <translation>Анимация GIF (*.gif)</translation>
    </message>
    <message>
        <source>Save for the board</source>
        <translation>Сохранить для платы</translation>
    </message>
    <message>
        <source>C header (*.h)</source>
        <translation>Заголовок C (*.h)</translation>
    </message>
    <message>
        <source>Saving the GIF…</source>
        <translation>Сохраняется GIF…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Not saved: </source>
        <translation>Не сохранено: </translation>
    </message>
    <message>
        <source>Not written: </source>
        <translation>Не записано: </translation>
    </message>
</context>
<context>
    <name>BoardDialog</name>
    <message>
        <source>Write to the board</source>
        <translation>Записать на плату</translation>
    </message>
    <message>
        <source>Board:</source>
        <translation>Плата:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Modules:</source>
        <translation>Модули:</translation>
    </message>
    <message>
        <source>Number of modules:</source>
        <translation>Число модулей:</translation>
    </message>
    <message>
        <source>Data in:</source>
        <translation>Вход данных:</translation>
    </message>
    <message>
        <source>Window:</source>
        <translation>Окно:</translation>
    </message>
    <message>
        <source>Brightness:</source>
        <translation>Яркость:</translation>
    </message>
    <message>
        <source>left</source>
        <translation>слева</translation>
    </message>
    <message>
        <source>centre</source>
        <translation>по центру</translation>
    </message>
    <message>
        <source>right</source>
        <translation>справа</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Записать</translation>
    </message>
    <message>
        <source>Test pattern</source>
        <translation>Проверочный узор</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Choose the board&apos;s port or type its path.</source>
        <translation>Выберите порт платы или введите путь к нему.</translation>
    </message>
    <message>
        <source>Reaching the board&apos;s bootloader…</source>
        <translation>Связь с загрузчиком платы…</translation>
    </message>
    <message>
        <source>Writing…</source>
        <translation>Запись…</translation>
    </message>
    <message>
        <source>Verifying…</source>
        <translation>Проверка…</translation>
    </message>
    <message>
        <source>Written and verified: </source>
        <translation>Записано и проверено: </translation>
    </message>
    <message>
        <source>Not written: </source>
        <translation>Не записано: </translation>
    </message>
    <message>
        <source>Write cancelled; the board waits in its bootloader and can be written again.</source>
        <translation>Запись отменена; плата ждёт в загрузчике, можно записать снова.</translation>
    </message>
</context>
<context>
    <name>WordsDialog</name>
    <message>
        <source>Your own words</source>
        <translation>Свои слова</translation>
    </message>
    <message>
        <source>Words on the sign: 1 to %1 characters (Latin, Cyrillic, digits, signs):</source>
        <translation>Слова на табло: от 1 до %1 знаков (латиница, кириллица, цифры, знаки):</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Показать</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>LiveMirror</name>
    <message>
        <source> — not sent: </source>
        <translation> — не отправлено: </translation>
    </message>
</context>
</TS>
