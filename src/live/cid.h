// The E1.31 source's CID: a UUID that names this installation to the
// controllers, the same at every run, so a controller that tracks sources
// sees one source and not a new one each time. Made once and kept in the
// user's config folder as text.
#pragma once

#include <filesystem>
#include <string>

#include "live/packets.h"

namespace runline::live {

using Cid = E131Packetizer::Cid;

// $XDG_CONFIG_HOME/runline, or ~/.config/runline (an XDG_CONFIG_HOME that
// is not an absolute path is ignored, as the XDG rules say). Empty when
// there is no home folder.
std::filesystem::path ConfigFolder();

// The CID kept in `folder`/e131-cid, made there (folder and file readable by
// the user only) when missing or unreadable. When it cannot be kept, a new
// one serves this run and `warning` says why.
Cid InstallationCid(const std::filesystem::path& folder, std::string& warning);

// "8-4-4-4-12" lowercase hex, and back; false for anything else.
std::string CidText(const Cid& cid);
bool ParseCid(std::string_view text, Cid& cid);

}  // namespace runline::live
