// The live output as a person writes it on the command line: the
// controller's URL (live/url.h). It throws live::LiveError with one line
// naming what is wrong; the layout's options are entries of cli/options.h.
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

}  // namespace runline::live
