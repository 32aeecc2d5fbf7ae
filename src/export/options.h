// The command line of runline-export: the exporter's part of the table of
// options (cli/options.h), with the format named by --format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "encode/show_stream.h"
#include "export/format.h"

namespace runline {

// What the table sets (the words, --live URL: the show in real time on an LED
// controller instead of a file, and its layout; the file's options), and
// what the exporter makes of --format and --effect.
struct ExportOptions : CommandLine {
  Format format = Format::kTrace;      // --format's, else the one -o's name ends with, else trace
  bool formatFromName = false;         // chosen by -o's name
  std::optional<EffectRange> effects;  // --effect N or N-M: only their span; png: --at counts from the first

  // The format as messages name it: "--format png", or "png (from -o's name)".
  std::string FormatLabel() const;
};

// The show the options ask for; `o` must outlive it (its words).
ShowRequest RequestOf(const ExportOptions& o);
// Reads the arguments and checks that they fit together.
ExportOptions ParseExportArgs(const std::vector<std::string>& args);

std::string ExportUsage();

}  // namespace runline
