#include "show/show_phrases.h"

namespace runline {

namespace {
constexpr ShowPhrases kBuiltIn{{
    ToCp1251("Бегущая строка с паузой 2 сек "),
    ToCp1251(" Уходящая вверх  "),
    ToCp1251("Набегающая фраза  "),
    ToCp1251(" Падающая фраза  "),
    ToCp1251(" Сжимаемая фраза "),
    ToCp1251("Печать по букве "),
    ToCp1251(" Инверсия текста"),
    ToCp1251(" Разворачивание "),
    ToCp1251("     фразы      "),
    ToCp1251(" Повисшая фраза "),
}};
}  // namespace

const ShowPhrases& BuiltInPhrases() { return kBuiltIn; }

}  // namespace runline
