// runline-export: plays the show on the virtual clock and writes it out.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "encode/show_stream.h"
#include "export/board.h"
#include "export/format.h"
#include "export/live_show.h"
#include "export/options.h"
#include "export/output_file.h"
#include "live/output.h"
#include "live/protocols.h"

namespace {

using namespace runline;

// Set by Ctrl+C (SIGINT) and SIGTERM: the live show ends as if it were
// over; a write to a board stops.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnStopSignal(int) { stopRequested = true; }

void CatchStopSignals() {
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
}

// The show in real time on an LED controller, until it is over (or, with
// --loop, until Ctrl+C), or until the output is gone (a port unplugged, the
// network down). Status 1 when packets
// (a serial port's frames) could not be sent.
int PlayLive(const ExportOptions& o) {
  live::LiveSettings settings;
  settings.target = *o.live;
  settings.layout = o.layout;
  std::string warning;
  std::unique_ptr<live::LiveOutput> output;
  try {
    // The host is resolved here: a name that does not resolve is bad input,
    // refused before anything is sent.
    output = std::make_unique<live::LiveOutput>(settings, warning);
  } catch (const live::LiveError& e) {
    throw UsageError(e.what());
  }
  if (!warning.empty()) std::cerr << "runline-export: " << Spoken(warning) << '\n';
  if (const auto pace = o.layout.PaceWarning(); pace && !o.live->protocol->device)
    std::cerr << "runline-export: " << o.live->Describe() << ": " << Spoken(*pace) << '\n';
  CatchStopSignals();
  if (isatty(STDERR_FILENO)) {
    std::cerr << "runline-export: "
              << Spoken("playing on " + o.live->Describe() + (o.loop ? " again and again" : "") +
                        "; Ctrl+C stops")
              << '\n';
  }

  const ShowStream stream(RequestOf(o));
  live::LiveShowOptions show;
  show.presses = o.presses;
  if (stream.IsSpan()) show.part = stream.Part();
  show.loop = o.loop;
  show.phrases = stream.Phrases();
  show.show = stream.File();
  live::PlayLive(show, *output, stopRequested);
  // An output that is gone ended the show: said at once, then the count.
  if (const auto gone = output->GoneReport()) std::cerr << "runline-export: " << *gone << '\n';
  output->Terminate();
  const std::vector<std::string> failures = output->FailureReport();
  for (const std::string& line : failures) std::cerr << "runline-export: " << Spoken(line) << '\n';
  return failures.empty() ? 0 : 1;
}

// What the effects raised on the way (the show went on), as every format
// reports it.
void ReportRaised(const ShowStream& show) {
  for (const std::string& e : show.Raised())
    std::cerr << "runline-export: " << Spoken("the show raised: " + e) << '\n';
}

int Run(const ExportOptions& o) {
  if (o.live) return PlayLive(o);
  if (o.uploadPort) {
    CatchStopSignals();  // a write stopped leaves the board in its bootloader
    return UploadShow(o, stopRequested);
  }
  // Opened first, so that a name that can never be written is refused
  // before the show is played.
  Output out(o.output.value_or("-"));
  const FormatTraits& format = TraitsOf(o.format);
  if (format.binary && out.IsTerminal()) {
    throw UsageError("--format " + std::string(format.name) +
                     " is binary; not writing it to a terminal (use -o FILE)");
  }
  const ShowStream show(RequestOf(o));
  try {
    format.write(show, o, out);
  } catch (const ShowTooLong& e) {
    ReportRaised(show);
    throw UsageError("--format " + std::string(format.name) + ": " + e.what());
  } catch (...) {
    ReportRaised(show);
    throw;
  }
  ReportRaised(show);
  out.Commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away is an output failure with its own message and
  // status, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const ExportOptions o = ParseExportArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (o.help) {
      std::cout << ExportUsage();
      return 0;
    }
    if (o.version) {
      std::cout << "runline-export " << RUNLINE_VERSION << '\n';
      return 0;
    }
    return Run(o);
  } catch (const UsageError& e) {
    std::cerr << "runline-export: " << Spoken(e.what()) << '\n';
    return 2;
  } catch (const OutputError& e) {
    std::cerr << "runline-export: " << Spoken(e.what()) << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "runline-export: " << Spoken(e.what()) << '\n';
    return 1;
  }
}
