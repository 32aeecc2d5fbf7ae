// The sign's settings as a board's ready-made player takes them from the
// block beside it (firmware/src/runline_settings.h): the modules' layout,
// how many, where the board feeds them, the window and the brightness.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace runline::board {

// What a digit register of a module drives.
enum class Digits { kRows, kColumns };
// The end of the sign where the board feeds the chain's DIN.
enum class Entry { kLeft, kRight };
// Which 8 x modules columns of the 96 fewer modules show.
enum class Window { kLeft, kCentre, kRight };

// A module preset: one line of runline_settings.h's table.
struct ModulePreset {
  std::string_view name;  // as --module takes it: "fc16"
  Digits digits;
  bool reverseColumns;
  bool reverseRows;
};

struct SignSettings {
  std::string_view module = "fc16";  // the preset the four below came from; "" for none
  Digits digits = Digits::kRows;
  bool reverseColumns = false;
  bool reverseRows = false;
  Entry entry = Entry::kRight;
  int modules = 12;  // 1 to kMaxModules
  Window window = Window::kCentre;
  int intensity = 4;  // 0 to kMaxIntensity
};

inline constexpr int kMaxModules = 32;
inline constexpr int kMaxIntensity = 15;

// The module presets (fc16, generic, parola, icstation), in the table's order.
std::span<const ModulePreset> ModulePresets();

// The preset of that name, or nullopt.
std::optional<ModulePreset> ModuleOfName(std::string_view name);

// The names, as a message lists them: "fc16, generic, parola or icstation".
std::string ModuleNames();

// The settings with preset `module`'s four flags (its entry is the right
// end, as all presets'); the rest stays.
SignSettings WithModule(SignSettings settings, const ModulePreset& module);

}  // namespace runline::board
