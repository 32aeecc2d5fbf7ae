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

#include "app/moments.h"
#include "app/virtual_clock.h"
#include "export/firmware_frames.h"
#include "export/format.h"
#include "export/gif.h"
#include "export/live_show.h"
#include "export/options.h"
#include "export/output_file.h"
#include "export/packed.h"
#include "export/png.h"
#include "export/timeline.h"
#include "export/trace.h"
#include "live/output.h"

namespace {

using namespace runline;

// The span of --effect N-M: from effect N's moment to effect M + 1's, or to
// the show's last tick; `toTheEnd` says whether it reaches it.
struct Span {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool toTheEnd = false;
};

// The words of the show: --text or --phrases, else the built-in ones.
const ShowPhrases* PhrasesOf(const ExportOptions& o) { return o.phrases ? &*o.phrases : nullptr; }

Span SpanOf(const ExportOptions& o) {
  const EffectRange& e = *o.effects;
  return {SpanOfEffect(e.first, PhrasesOf(o)).startMs, SpanOfEffect(e.last, PhrasesOf(o)).endMs,
          e.last == kEffectCount};
}

void ReportRaised(const VirtualClock& clock);

// One line per tick, written as the show plays.
void WriteTrace(const ExportOptions& o, ByteSink& out) {
  out.Write(TraceHeader());
  PlayOptions play;
  play.presses = o.presses;
  play.phrases = PhrasesOf(o);
  // The ticks from the span's first moment on, up to the next effect's
  // first moment (a tick there belongs to the next span) or the last tick.
  const std::optional<Span> span = o.effects ? std::optional<Span>(SpanOf(o)) : std::nullopt;
  auto inSpan = [&](std::int64_t t) {
    return !span || (t >= span->from && (t < span->to || (span->toTheEnd && t == span->to)));
  };
  VirtualClock clock;
  std::string line;
  const bool ended = PlayShow(
      play,
      [&](const TickRecord& r) {
        if (!inSpan(r.t)) return;
        line = TraceLine(r);
        line += '\n';
        out.Write(line);
      },
      &clock);
  ReportRaised(clock);
  if (!ended) throw std::runtime_error("the show did not end within 10 minutes after the last press");
}

// What the effects raised on the way (the show went on), as the trace and
// every other format report it.
void ReportRaised(const VirtualClock& clock) {
  for (const std::string& e : clock.exceptions())
    std::cerr << "runline-export: the show raised: " << e << '\n';
}

// The picture formats hand over pictures alone: the show is played once
// more to hear what it raised.
void ReportRaised(const ExportOptions& o) {
  PlayOptions play;
  play.presses = o.presses;
  play.phrases = PhrasesOf(o);
  VirtualClock clock;
  PlayShow(
      play, [](const TickRecord&) {}, &clock);
  ReportRaised(clock);
}

// Progress on a terminal only, so that scripts see clean output.
void ShowProgress(std::size_t done, std::size_t total) {
  static const bool terminal = isatty(STDERR_FILENO);
  if (!terminal || (done % 64 != 0 && done != total)) return;
  std::fprintf(stderr, "\rrunline-export: picture %zu of %zu", done, total);
  if (done == total) std::fputc('\n', stderr);
}

// Played twice: once for the show's length, which the range needs, then for
// its pictures, each written out as it comes, so that memory stays flat
// however many shows the GIF holds.
void ExportGif(const ExportOptions& o, ByteSink& out) {
  const std::int64_t lastTick = PlayPictures(
      o.presses, [](std::int64_t, const Frame&) {}, PhrasesOf(o));
  GifRange range;
  range.from = o.from.value_or(0);
  range.to = o.to.value_or(lastTick);
  range.holdLast = !o.to;
  if (o.effects) {
    // The pictures from the span's first moment until the next effect's
    // first picture, which is left out.
    const Span span = SpanOf(o);
    range.from = span.from;
    range.to = span.toTheEnd ? span.to : span.to - 1;
    range.holdLast = span.toTheEnd;
  }
  if (range.from > range.to) {
    throw UsageError("--from " + std::to_string(range.from) + " is later than the show's last tick at " +
                     std::to_string(range.to) + " ms");
  }
  // The GIF is built from a picture every 20 ms: a longer span would take hours.
  if (range.to - range.from > kMaxPictureSpanMs) {
    throw UsageError("--format gif: " + std::to_string(range.from) + " to " + std::to_string(range.to) +
                     " ms is longer than a day; choose a part with --from and --to");
  }
  GifWriter gif(range, o.scale, out, ShowProgress);
  PlayPictures(
      o.presses, [&](std::int64_t t, const Frame& frame) { gif.Picture(t, frame); }, PhrasesOf(o));
  gif.Finish();
}

// The picture at --at, counted from --effect's moment when it is given: the
// one last drawn at or before it, the only one kept.
void ExportPng(const ExportOptions& o, ByteSink& out) {
  const std::int64_t at = *o.at + (o.effects ? SpanOfEffect(o.effects->first, PhrasesOf(o)).startMs : 0);
  Frame picture{};
  PlayPictures(
      o.presses,
      [&](std::int64_t t, const Frame& frame) {
        if (t <= at) picture = frame;
      },
      PhrasesOf(o));
  out.Write(EncodePng(picture, o.scale));
}

// The show for firmware: the span of --effect, or the whole show up to its
// last change; long pauses take a frame per 65.5 s. Played again for each
// pass over its frames, so that nothing of it is kept.
FrameSource FirmwareSource(const ExportOptions& o) {
  if (o.effects) {
    const Span span = SpanOf(o);
    return FramesOfShow(o.presses, ShowPart{span.from, span.toTheEnd ? std::nullopt : std::optional(span.to)},
                        PhrasesOf(o));
  }
  FrameSource whole = FramesOfShow(o.presses, std::nullopt, PhrasesOf(o));
  // The whole show's frames last until its last change.
  if (const std::int64_t last = CountFrames(whole).totalMs; last > kMaxPictureSpanMs) {
    throw UsageError("--format " + std::string(TraitsOf(o.format).name) +
                     ": the show's pictures change until " + std::to_string(last) +
                     " ms, more than a day; leave out the late presses");
  }
  return whole;
}

// The packed show: its bytes, or a C header of them when the output's name
// ends in .h.
void ExportPacked(const ExportOptions& o, ByteSink& out) {
  const std::string packed = EncodePacked(FirmwareSource(o), o.packedVersion.value_or(kPackedVersion));
  const bool header = o.output && *o.output != "-" && o.output->size() > 2 && o.output->ends_with(".h");
  out.Write(header ? PackedCHeader(packed) : packed);
}

// Set by Ctrl+C (SIGINT) and SIGTERM: the live show ends as if it were over.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnStopSignal(int) { stopRequested = true; }

// The show in real time on an LED controller, until it is over (or, with
// --loop, until Ctrl+C). Status 1 when packets could not be sent.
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
  if (!warning.empty()) std::cerr << "runline-export: " << warning << '\n';
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  if (isatty(STDERR_FILENO)) {
    std::cerr << "runline-export: playing on " << o.live->Describe() << (o.loop ? " again and again" : "")
              << "; Ctrl+C stops\n";
  }

  live::LiveShowOptions show;
  show.presses = o.presses;
  if (o.effects) show.effects = std::pair(o.effects->first, o.effects->last);
  show.loop = o.loop;
  show.phrases = PhrasesOf(o);
  live::PlayLive(show, *output, stopRequested);
  output->Terminate();
  const std::vector<std::string> failures = output->FailureReport();
  for (const std::string& line : failures) std::cerr << "runline-export: " << line << '\n';
  return failures.empty() ? 0 : 1;
}

int Run(const ExportOptions& o) {
  if (o.live) return PlayLive(o);
  // Opened first, so that a name that can never be written is refused
  // before the show is played.
  Output out(o.output.value_or("-"));
  const FormatTraits& format = TraitsOf(o.format);
  if (format.binary && out.IsTerminal()) {
    throw UsageError("--format " + std::string(format.name) +
                     " is binary; not writing it to a terminal (use -o FILE)");
  }
  if (o.format != Format::kTrace) ReportRaised(o);
  switch (o.format) {
    case Format::kTrace:
      WriteTrace(o, out);
      break;
    case Format::kPng:
      ExportPng(o, out);
      break;
    case Format::kGif:
      ExportGif(o, out);
      break;
    case Format::kC:
      WriteCHeader(FirmwareSource(o), out);
      break;
    case Format::kPacked:
      ExportPacked(o, out);
      break;
  }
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
    std::cerr << "runline-export: " << e.what() << '\n';
    return 2;
  } catch (const OutputError& e) {
    std::cerr << "runline-export: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "runline-export: " << e.what() << '\n';
    return 1;
  }
}
