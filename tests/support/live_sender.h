// Test support: a live sender to a receiver on the loopback interface, made
// the way runline --send and runline-export --live make theirs. Needs
// runline_live.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "cli/live_options.h"
#include "live/output.h"
#include "live/url.h"

namespace runline::testing {

// The sender for `url`. `warning`, when given, gets the output's warning
// (the E1.31 CID could not be kept) or stays empty; `configFolder` is where
// the CID is kept (empty: the user's config folder).
inline std::unique_ptr<live::LiveSender> SenderTo(const std::string& url, std::string* warning = nullptr,
                                                  const std::filesystem::path& configFolder = {}) {
  live::LiveSettings settings;
  settings.target = live::ParseLiveUrl(url);
  settings.configFolder = configFolder;
  std::string ignored;
  return std::make_unique<live::LiveSender>(
      std::make_unique<live::LiveOutput>(settings, warning ? *warning : ignored));
}

}  // namespace runline::testing
