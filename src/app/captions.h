// The texts a person reads and where the window puts them: one table that
// every host (the window, the page, the exporter's help) takes them from.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "show/host.h"
#include "show/show_phrases.h"

namespace runline {

inline constexpr std::string_view kCaption = "Демонстрация эффектов \"бегущей строки\"";
// Added to the caption while the show is paused: the layout stays as it is.
inline constexpr std::string_view kPausedSuffix = " — пауза";
inline constexpr std::string_view kStartCaption = "Пуск";
// What the web page says of itself to search engines and link previews.
inline constexpr std::string_view kPageDescription =
    "Демонстрация эффектов бегущей строки: табло из 96 × 7 светодиодов и 19 эффектов, "
    "от бегущей строки и волны до взрывов и анимации. Одна страница, работает без сети.";

// Label k's caption, k from 1 (index 0 unused). "Уходяшая" is spelled with ш.
inline constexpr std::array<std::string_view, kLabelCount + 1> kLabelCaptions = {
    "",
    " Бегущая строка",
    " Пауза 2 сек",
    " Уходяшая вверх фраза",
    " Треугольники из центра",
    " Треугольники в центр",
    " Мигающие квадраты",
    " Волна",
    " Бегущие кубики",
    " Набегающая фраза",
    " Падающая фраза",
    " Сжимаемая фраза",
    " Счетчик со взрывом",
    " Взрывы в разных частях",
    " Печать по 1 букве",
    " Инверсия текста",
    " Разворачивание фразы",
    " Вырисовывание символов",
    " Анимация",
    " Повисшая фраза",
};

// A label's tooltip: "Эффект 7 · 5,4 с", the effect's number and its length
// in tenths of a second (EffectTip in app/moments.h writes it).
inline constexpr std::string_view kTipEffect = "Эффект ";
inline constexpr std::string_view kTipSeparator = " · ";
inline constexpr std::string_view kTipSeconds = " с";
// The tooltip's end for an effect that the show file in use does not hold:
// a click on its label does nothing.
inline constexpr std::string_view kTipNotInShow = " · нет в этом показе";
// The text colour (0xRRGGBB) of such a label: dimmed, as a control that does
// nothing, on the light and the dark face alike.
inline constexpr std::uint32_t kAbsentLabelTextRgb = 0x8C8C8C;

// The page's field for a person's own words (the window's dialog has its
// texts from Qt's translations, src/window/translations).
inline constexpr std::string_view kWordsPrompt =
    "Слова на табло: от 1 до 16 знаков (латиница, кириллица, цифры, знаки):";
// The prompt names the message's limit in words of its own.
static_assert(kMessageMax == 16, "kWordsPrompt says \"от 1 до 16 знаков\"");
inline constexpr std::string_view kWordsShowButton = "Показать";

// The names the window's save dialogs offer, and the page's downloads' cancel
// and failure.
inline constexpr std::string_view kSaveGifName = "runline.gif";
inline constexpr std::string_view kSaveBoardName = "runline_show.h";
inline constexpr std::string_view kSaveCancel = "Отмена";
inline constexpr std::string_view kSaveFailed = "Не сохранено: ";
// The page's workshop: the show editor below the sign, its file and the
// downloads, made by the same core as the exporter's files.
inline constexpr std::string_view kEditorTitle = "Свой показ";
inline constexpr std::string_view kEditorItems = "Пункты показа";
inline constexpr std::string_view kEditorItem = "Пункт ";
inline constexpr std::string_view kEditorEffect = "Эффект";
inline constexpr std::string_view kEditorWords = "Слова";
inline constexpr std::string_view kEditorSecondWords = "Вторые слова";
inline constexpr std::string_view kEditorCount = "Раз";
inline constexpr std::string_view kEditorUp = "Выше";
inline constexpr std::string_view kEditorDown = "Ниже";
inline constexpr std::string_view kEditorRemove = "Убрать";
inline constexpr std::string_view kEditorAdd = "Добавить";
inline constexpr std::string_view kEditorOpen = "Открыть…";
inline constexpr std::string_view kEditorSave = "Сохранить показ";
inline constexpr std::string_view kEditorSaveName = "show.txt";
// Atop the editor once words typed in their field replace the show: it then
// lists the built-in show's effects with those words.
inline constexpr std::string_view kEditorWordsNote =
    "Слова заменили показ: идёт встроенный показ с ними. Правка пункта сделает из него свой показ.";
inline constexpr std::string_view kDownloadsTitle = "Скачать";
inline constexpr std::string_view kDownloadGif = "GIF";
inline constexpr std::string_view kDownloadPng = "PNG";
inline constexpr std::string_view kDownloadPngName = "runline.png";
inline constexpr std::string_view kDownloadBoard = "Для платы (runline_show.h)";
inline constexpr std::string_view kDownloadMaking = "Готовится: ";
inline constexpr std::string_view kDownloadCancelled = "Отменено";
// Where the board's header goes, then the link to the wiring.
inline constexpr std::string_view kBoardNote =
    "runline_show.h кладут в папку скетча, рядом с его .ino, и загружают скетч в плату заново. Как "
    "подключить табло к плате: ";
inline constexpr std::string_view kBoardLink = "firmware/README.md";
// The board on its USB serial port (Web Serial, docs/serial-protocol.md).
inline constexpr std::string_view kUsbTitle = "Плата по USB";
inline constexpr std::string_view kUsbConnect = "Подключить плату";
inline constexpr std::string_view kUsbDisconnect = "Отключить плату";
inline constexpr std::string_view kUsbNote =
    "Плата с приёмником runline (firmware/serial или пример SerialSign) показывает то, что на "
    "знаке, на 115 200 бод.";
inline constexpr std::string_view kUsbConnected = "Показ идёт на плату";
inline constexpr std::string_view kUsbLost = "Плата отключена: ";
inline constexpr std::string_view kUsbUnavailable =
    "Плату по USB подключают из Chrome, Edge или Opera на компьютере: в этом браузере нет Web Serial.";
inline constexpr std::string_view kBoardLinkEnd = ", раздел «Wiring».";

// A control's place in the window's client area, in pixels.
struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  friend constexpr bool operator==(Rect, Rect) = default;
};

inline constexpr Rect kClientArea{0, 0, 674, 300};
inline constexpr Rect kSignArea{0, 0, 674, 51};
inline constexpr Rect kStartButton{512, 80, 75, 25};
// The show file's note: the free space under "Пуск", right of the labels.
inline constexpr Rect kShowNote{432, 114, 236, 180};
// The form's font height in pixels.
inline constexpr int kFontPixels = 13;

// Labels 1..10 form the left column, 11..19 the right, 24 pixels apart.
constexpr Rect LabelRect(int k) {
  const bool left = k <= 10;
  const int row = left ? k - 1 : k - 11;
  return {left ? 0 : 216, 64 + 24 * row, 209, 20};
}

}  // namespace runline
