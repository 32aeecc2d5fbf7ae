// runline-export: plays the show on the virtual clock and writes it out.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/virtual_clock.h"
#include "export/options.h"
#include "export/output_file.h"
#include "export/trace.h"

namespace {

int Run(const runline::ExportOptions& o) {
  using namespace runline;
  if (o.output) CheckOutputPath(*o.output);

  std::string out = TraceHeader();
  PlayOptions play;
  play.presses = o.presses;
  VirtualClock clock;
  const bool ended = PlayShow(play, [&](const TickRecord& r) {
    out += TraceLine(r);
    out += '\n';
  }, &clock);
  for (const std::string& e : clock.exceptions()) std::cerr << "runline-export: the show raised: " << e << '\n';
  if (!ended) {
    std::cerr << "runline-export: the show did not end within 10 minutes after the last press\n";
    return 1;
  }
  if (o.output) {
    AtomicFile file(*o.output);
    file.Write(out);
    file.Commit();
  } else {
    std::cout << out << std::flush;
    if (!std::cout) {
      std::cerr << "runline-export: cannot write to standard output\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const runline::ExportOptions o = runline::ParseExportArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (o.help) {
      std::cout << runline::ExportUsage();
      return 0;
    }
    if (o.version) {
      std::cout << "runline-export " << RUNLINE_VERSION << '\n';
      return 0;
    }
    return Run(o);
  } catch (const runline::UsageError& e) {
    std::cerr << "runline-export: " << e.what() << '\n';
    return 2;
  } catch (const runline::OutputError& e) {
    std::cerr << "runline-export: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "runline-export: " << e.what() << '\n';
    return 1;
  }
}
