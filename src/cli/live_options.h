// The live output as a person writes it on the command line: the
// controller's URL and the layout of its pixels (live/url.h, live/layout.h).
// Both throw live::LiveError with one line naming what is wrong.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "live/layout.h"
#include "live/url.h"

namespace runline::live {

// PROTOCOL://HOST[:PORT][?OPTIONS] (live/url.h): the scheme picks the entry
// of live/protocols.h, which gives the port when none is, and reads the
// options. HOST is a name, an IPv4 address or an IPv6 address in brackets.
LiveTarget ParseLiveUrl(std::string_view url);

// Reads one layout option at args[i], `--name VALUE` or `--name=VALUE`,
// moving i onto its value; false when args[i] is not a layout option.
bool ParseLayoutOption(const std::vector<std::string>& args, std::size_t& i, PixelLayout& layout);

// The layout options' lines for a program's --help.
// `withScale`: with the line of --scale (the exporter has its own).
std::string LayoutOptionsHelp(bool withScale = true);

}  // namespace runline::live
