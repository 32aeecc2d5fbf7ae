/*
 * Builds the module preset table at compile time from runline_settings.h's macros, then looks
 * presets up by name, lists their names for messages, and copies a preset's layout flags into a
 * sign's settings.
 */
#include "board/sign_settings.h"

#include <array>

#include "runline_settings.h"

namespace runline::board {

namespace {

// Any value other than RUNLINE_DIGITS_COLUMNS maps to kRows.
constexpr Digits DigitsOf(int digits) {
  return digits == RUNLINE_DIGITS_COLUMNS ? Digits::kColumns : Digits::kRows;
}

// The table of runline_settings.h, which the firmware reads too.
#define RUNLINE_PRESET_ENTRY(n)                                                           \
  ModulePreset {                                                                          \
    RUNLINE_PRESET_NAME(n), DigitsOf(RUNLINE_PRESET_DIGITS_OF(n)),                        \
        RUNLINE_PRESET_REVERSE_COLUMNS_OF(n) != 0, RUNLINE_PRESET_REVERSE_ROWS_OF(n) != 0 \
  }
constexpr std::array<ModulePreset, RUNLINE_MODULE_PRESETS> kPresets = {
    RUNLINE_PRESET_ENTRY(1), RUNLINE_PRESET_ENTRY(2), RUNLINE_PRESET_ENTRY(3), RUNLINE_PRESET_ENTRY(4)};
#undef RUNLINE_PRESET_ENTRY

}  // namespace

std::span<const ModulePreset> ModulePresets() { return kPresets; }

std::optional<ModulePreset> ModuleOfName(std::string_view name) {
  for (const ModulePreset& p : kPresets) {
    // Exact, case-sensitive match; the first entry wins.
    if (p.name == name) return p;
  }
  return std::nullopt;
}

std::string ModuleNames() {
  std::string names;
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    // With four presets, index 3 gets " or " and indices 1 and 2 get ", ", giving "a, b, c or d".
    // A single preset gives just its name.
    if (i > 0) names += i + 1 == kPresets.size() ? " or " : ", ";
    names += kPresets[i].name;
  }
  return names;
}

// Entry, modules, window and intensity keep the caller's values.
SignSettings WithModule(SignSettings settings, const ModulePreset& module) {
  settings.module = module.name;
  settings.digits = module.digits;
  settings.reverseColumns = module.reverseColumns;
  settings.reverseRows = module.reverseRows;
  return settings;
}

}  // namespace runline::board
