// What the show needs from whatever runs it: the player behind the real-time
// hosts (app/player.h) or the virtual clock (no waiting). Nothing else
// reaches the outside; the picture is read from the show when a handler is done.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace runline {

inline constexpr int kLabelCount = 19;

// The system colours the labels use; each front end maps them to its palette.
enum class SysColor : std::uint8_t {
  clBtnFace,
  clWindowText,
  clHighlight,
  clWindow,
  clInactiveBorder,
};

struct LabelLook {
  SysColor background = SysColor::clBtnFace;
  SysColor text = SysColor::clWindowText;
  friend constexpr bool operator==(LabelLook, LabelLook) = default;
};

// Labels 1..19 as the window opens (index 0 unused): only label 2 differs.
constexpr std::array<LabelLook, kLabelCount + 1> InitialLabelLooks() {
  std::array<LabelLook, kLabelCount + 1> looks{};
  looks[2].background = SysColor::clInactiveBorder;
  return looks;
}

class Host {
 public:
  virtual ~Host() = default;
  // The timer's period starts anew now with this interval. Called only when
  // the timer rule says so (see SetTimerInterval and EnableTimer).
  virtual void RestartTimer(std::uint32_t intervalMs) = 0;
  // The timer carries on a show handed over from elsewhere (see TakeOver in
  // app/moments.h): its next tick falls `nextTickInMs` from now, then one
  // every `intervalMs`.
  virtual void ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) = 0;
  virtual void SetLabelBackground(int label, SysColor color) = 0;
  virtual void SetLabelTextColor(int label, SysColor color) = 0;
  // An exception escaped a handler: show its message; the show goes on.
  virtual void ShowException(std::string_view message) = 0;
};

}  // namespace runline
