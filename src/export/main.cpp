// runline-export: plays the show on the virtual clock and writes it out.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/moments.h"
#include "app/virtual_clock.h"
#include "export/options.h"
#include "export/output_file.h"
#include "export/pictures.h"
#include "export/timeline.h"
#include "export/trace.h"

namespace {

using namespace runline;

bool ToStdout(const ExportOptions& o) { return !o.output || *o.output == "-"; }

// Refuses what can never work before the show is played.
void CheckDestination(const ExportOptions& o) {
  if (!ToStdout(o)) {
    CheckOutputPath(*o.output);
  } else if (IsBinaryFormat(o.format) && isatty(STDOUT_FILENO)) {
    throw UsageError("--format " + o.format + " is binary; not writing it to a terminal (use -o FILE)");
  }
}

void Write(const ExportOptions& o, const std::string& data) {
  if (ToStdout(o)) {
    std::cout.write(data.data(), static_cast<std::streamsize>(data.size()));
    std::cout.flush();
    if (!std::cout) throw OutputError("cannot write to standard output");
    return;
  }
  AtomicFile file(*o.output);
  file.Write(data);
  file.Commit();
}

// The span of --effect N-M: from effect N's moment to effect M + 1's, or to
// the show's last tick; `toTheEnd` says whether it reaches it.
struct Span {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool toTheEnd = false;
};

Span SpanOf(const EffectRange& e) {
  return {SpanOfEffect(e.first).startMs, SpanOfEffect(e.last).endMs, e.last == kEffectCount};
}

std::string Trace(const ExportOptions& o) {
  std::string out = TraceHeader();
  PlayOptions play;
  play.presses = o.presses;
  // The ticks from the span's first moment on, up to the next effect's
  // first moment (a tick there belongs to the next span) or the last tick.
  const std::optional<Span> span = o.effects ? std::optional<Span>(SpanOf(*o.effects)) : std::nullopt;
  auto inSpan = [&](std::int64_t t) {
    return !span || (t >= span->from && (t < span->to || (span->toTheEnd && t == span->to)));
  };
  VirtualClock clock;
  const bool ended = PlayShow(play, [&](const TickRecord& r) {
    if (!inSpan(r.t)) return;
    out += TraceLine(r);
    out += '\n';
  }, &clock);
  for (const std::string& e : clock.exceptions()) std::cerr << "runline-export: the show raised: " << e << '\n';
  if (!ended) throw std::runtime_error("the show did not end within 10 minutes after the last press");
  return out;
}

// Progress on a terminal only, so that scripts see clean output.
void ShowProgress(std::size_t done, std::size_t total) {
  static const bool terminal = isatty(STDERR_FILENO);
  if (!terminal || (done % 64 != 0 && done != total)) return;
  std::fprintf(stderr, "\rrunline-export: frame %zu of %zu", done, total);
  if (done == total) std::fputc('\n', stderr);
}

std::string Gif(const ExportOptions& o, const ShowTimeline& tl) {
  GifRange range;
  range.from = o.from.value_or(0);
  range.to = o.to.value_or(tl.lastTick);
  range.holdLast = !o.to;
  if (o.effects) {
    // The pictures from the span's first moment until the next effect's
    // first picture, which is left out.
    const Span span = SpanOf(*o.effects);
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
  return EncodeGif(tl, range, o.scale, ShowProgress);
}

int Run(const ExportOptions& o) {
  CheckDestination(o);
  if (o.format == "trace") {
    Write(o, Trace(o));
    return 0;
  }
  const ShowTimeline tl = RecordTimeline(o.presses);
  if (o.format == "png") {
    const std::int64_t at = *o.at + (o.effects ? SpanOfEffect(o.effects->first).startMs : 0);
    Write(o, EncodePng(PictureAt(tl, at), o.scale));
  } else if (o.format == "c" && o.effects) {
    const Span span = SpanOf(*o.effects);
    Write(o, EncodeCHeader(PartOf(tl, span.from, span.toTheEnd ? std::nullopt : std::optional(span.to))));
  } else if (o.format == "gif") {
    Write(o, Gif(o, tl));
  } else {
    // The frames before the last change; long pauses take a frame per 65.5 s.
    if (tl.changes.back().t > kMaxPictureSpanMs) {
      throw UsageError("--format c: the show's pictures change until " + std::to_string(tl.changes.back().t) +
                       " ms, more than a day; leave out the late presses");
    }
    Write(o, EncodeCHeader(tl));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "runline-export: " << e.what() << '\n';
    return 1;
  }
}
