#include "window/font_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace runline {

// fontconfig sets its configuration up once, safely from any thread; Qt's
// own call then finds it ready. Without a thread the window still starts,
// only later.
FontWarmUp::FontWarmUp() {
  try {
    thread_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
  }
}

}  // namespace runline
