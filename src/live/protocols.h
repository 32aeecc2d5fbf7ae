// The protocols a live output speaks, each in a source of its own.
#pragma once

#include <memory>
#include <string>

#include "live/link.h"

namespace runline::live {

// The link for these settings, resolved and checked (LiveError otherwise);
// `warning` gets a line worth showing, or stays empty.
std::unique_ptr<PictureLink> MakeDdpLink(const LiveSettings& settings, std::string& warning);  // live/ddp.cpp
std::unique_ptr<PictureLink> MakeE131Link(const LiveSettings& settings,
                                          std::string& warning);  // live/e131.cpp

}  // namespace runline::live
