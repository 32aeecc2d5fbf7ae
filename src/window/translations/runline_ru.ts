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
