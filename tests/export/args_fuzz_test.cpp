// runline-export's command line under generated input. The parser either
// refuses an argument vector with a usage error or returns options that fit
// together; the program itself, run on a smaller share in a sandbox folder,
// never crashes, never hangs and writes no file but its -o target.
//
// Vector k comes from seed k; a failure prints the seed and the arguments,
// and RUNLINE_FUZZ_SEED=k replays that one vector.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/options.h"
#include "export/options_promise.h"

namespace runline {
namespace {

namespace fs = std::filesystem;

std::uint64_t EnvNumber(const char* name, std::uint64_t otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : otherwise;
}

std::vector<std::uint64_t> Seeds(std::uint64_t count) {
  if (const std::uint64_t one = EnvNumber("RUNLINE_FUZZ_SEED", 0)) return {one};
  std::vector<std::uint64_t> seeds;
  for (std::uint64_t k = 1; k <= count; ++k) seeds.push_back(k);
  return seeds;
}

std::string Quoted(const std::vector<std::string>& args) {
  std::ostringstream out;
  for (const std::string& a : args) {
    out << " '";
    for (const unsigned char c : a) {
      if (c >= 32 && c < 127 && c != '\'' && c != '\\') {
        out << c;
      } else {
        out << "\\x"
            << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
      }
    }
    out << "'";
  }
  return out.str();
}

// Arguments as a user, a script or a slip of the keyboard might write them.
class ArgGenerator {
 public:
  explicit ArgGenerator(std::uint64_t seed, bool forTheProgram) : rng_(seed), program_(forTheProgram) {}

  std::int64_t Uniform(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }
  bool OneIn(int n) { return Uniform(1, n) == 1; }
  template <typename T>
  const T& Of(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(Uniform(0, static_cast<std::int64_t>(v.size()) - 1))];
  }

  // A moment of the show, of the time after it, or far away.
  std::string Moment() {
    switch (Uniform(0, 3)) {
      case 0:
        return std::to_string(Uniform(0, 110000));
      case 1:
        return std::to_string(Uniform(110000, 500000));
      case 2:
        return std::to_string(Uniform(kMaxPressMs - 2, kMaxPressMs));
      default:
        return Of<std::string>({"0", "1", "20", "107905", "86400000", "86400001", "1000000000000"});
    }
  }

  std::string Number() {
    if (!OneIn(3)) return Moment();
    return Of<std::string>({"", "-1", "-0", "+5", " 5", "5 ", "0x10", "1e3", "5.0", "007", "1000000000001",
                            "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                            "99999999999999999999999", "0,5", Junk()});
  }

  std::string PressList() {
    std::vector<std::string> items{"0"};
    // Near the limit of 1000 presses; the program gets only lists it refuses.
    const std::int64_t count =
        OneIn(30) ? Uniform(program_ ? 1001 : 990, 1010) : Uniform(0, program_ ? 4 : 12);
    std::int64_t t = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      t += OneIn(4) ? 0 : Uniform(0, OneIn(10) ? 100'000'000 : 60000);
      items.push_back(std::to_string(std::min(t, kMaxPressMs + Uniform(-1, 1))));
    }
    if (OneIn(4)) items[static_cast<std::size_t>(Uniform(0, count))] = Number();  // a slip
    if (OneIn(8) && count > 1) std::swap(items[1], items.back());
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    if (OneIn(20)) out += ",";
    if (OneIn(20)) out = "," + out;
    return out;
  }

  std::string Junk() {
    std::string s;
    const std::int64_t n = Uniform(0, 12);
    for (std::int64_t i = 0; i < n; ++i) {
      // The program's arguments cannot hold a zero byte, nor do we feed it
      // line breaks: its one-line messages quote what they refuse.
      char c = static_cast<char>(Uniform(program_ ? 1 : 0, 255));
      if (program_ && c == '\n') c = '?';
      s += c;
    }
    return s;
  }

  // Output names, relative to the sandbox's working folder. A name's ending
  // chooses the format when --format is not given: the program gets .gif
  // from ProgramArgs only, as it gets --format gif.
  std::string Path() {
    if (!OneIn(3)) {
      return Of<std::string>({"out.trace", "sub/out.png", program_ ? "./out.txt" : "./out.gif", "../beside.h",
                              "keep.txt", ".hidden", "a b", "--format", "sub/../out.trace",
                              std::string(200, 'n'), "-"});
    }
    return Of<std::string>({"missing/out.trace", "sub", "sub/", ".", "..", "/", "", "-o",
                            std::string(250, 'n'), std::string(300, 'n'), "keep.txt/x", Junk()});
  }

  // GIFs take long at large scales: the program gets them from ProgramArgs only.
  std::string Format() {
    if (OneIn(8)) return Junk();
    return program_ ? Of<std::string>({"trace", "png", "c", "packed"})
                    : Of<std::string>({"trace", "png", "gif", "c", "packed"});
  }

  std::vector<std::string> Args() {
    std::vector<std::string> args;
    const std::int64_t n = Uniform(0, program_ ? 5 : 8);
    for (std::int64_t i = 0; i < n; ++i) Option(args);
    return args;
  }

  // Arguments the program can finish quickly: short GIFs at small scales.
  std::vector<std::string> ProgramArgs() {
    std::vector<std::vector<std::string>> options;
    const std::string format = Of<std::string>({"trace", "png", "gif", "c", "packed"});
    options.push_back({"--format", format});
    if (!OneIn(3)) options.push_back({"--press-at", PressList()});
    if (format == "png") options.push_back({"--at", Moment()});
    if (format == "png" || (format == "gif" && OneIn(3))) {
      options.push_back({"--scale", Of<std::string>({"1", "2", "3", "1", "0", "17"})});
    }
    if (format == "gif") {
      const std::int64_t from = OneIn(3) ? kMaxPressMs - Uniform(0, 2) : Uniform(0, 220000);
      const std::int64_t to = OneIn(4) ? from + Uniform(86'400'001, kMaxPressMs) : from + Uniform(0, 1500);
      options.push_back({"--from", std::to_string(from)});
      options.push_back({"--to", std::to_string(to)});
    }
    if (!OneIn(6)) options.push_back({OneIn(2) ? "-o" : "--output", format == "gif" ? "./out.gif" : Path()});
    if (OneIn(5)) Option(options.emplace_back());  // and one more, maybe a bad one
    std::shuffle(options.begin(), options.end(), rng_);
    std::vector<std::string> args;
    for (const auto& o : options) args.insert(args.end(), o.begin(), o.end());
    return args;
  }

 private:
  void Option(std::vector<std::string>& args) {
    static const std::vector<std::string> kNames{"--format",
                                                 "--press-at",
                                                 "--at",
                                                 "--from",
                                                 "--to",
                                                 "--scale",
                                                 "-o",
                                                 "--output",
                                                 "-h",
                                                 "--help",
                                                 "--version",
                                                 "--formats",
                                                 "-",
                                                 "--",
                                                 "-x",
                                                 "---at",
                                                 "--AT",
                                                 "--effect",
                                                 "--packed-version"};
    // The program never gets --live: it would send to whatever the URL says.
    static const std::vector<std::string> kLiveNames{"--live",   "--loop",   "--serpentine", "--rows",
                                                     "--layout", "--origin", "--color",      "--brightness"};
    const std::string name = OneIn(10) ? Junk() : (!program_ && OneIn(4)) ? Of(kLiveNames) : Of(kNames);
    std::string value;
    if (name == "--live") {
      value = Of<std::string>({"ddp://127.0.0.1", "ddp://[::1]:4048", "e131://127.0.0.1?universe=63996",
                               "e131://127.0.0.1?universe=63997", "e131://multicast?universe=0", "ddp://",
                               "e131://x:65536", "artnet://127.0.0.1", "artnet://127.0.0.1?universe=32767",
                               "sacn://127.0.0.1", Junk()});
    } else if (name == "--rows" || name == "--brightness") {
      value = Of<std::string>({"7", "8", "0", "100", "101", "-1", Number()});
    } else if (name == "--layout" || name == "--origin" || name == "--color") {
      value = Of<std::string>(
          {"rows", "columns", "top-left", "bottom-right", "FF0000", "#00ff80", "red", Junk()});
    } else if (name == "--format") {
      value = Format();
    } else if (name == "--press-at") {
      value = PressList();
    } else if (name == "-o" || name == "--output") {
      value = Path();
    } else if (name == "--scale") {
      value = OneIn(2) ? std::to_string(Uniform(-2, program_ ? 3 : 20)) : Number();
    } else if (name == "--packed-version") {
      value = Of<std::string>({"1", "2", "0", "3", "02", Junk()});
    } else if (name == "--effect") {
      value = OneIn(2) ? std::to_string(Uniform(-1, 21))
                       : std::to_string(Uniform(0, 20)) + "-" +
                             (OneIn(2) ? std::to_string(Uniform(0, 20)) : Number());
    } else {
      value = Number();
    }
    const std::int64_t shape = Uniform(0, 5);
    if (shape == 0) {
      args.push_back(name);  // the value left out
    } else if (shape == 1 && name.rfind("--", 0) == 0) {
      args.push_back(name + "=" + value);
    } else {
      args.push_back(name);
      args.push_back(value);
    }
  }

  std::mt19937_64 rng_;
  bool program_;
};

TEST(ExportArgsFuzz, TheParserRefusesOrReturnsOptionsThatFitTogether) {
  int failures = 0;
  std::size_t refused = 0, accepted = 0;
  for (const std::uint64_t seed : Seeds(EnvNumber("RUNLINE_FUZZ_VECTORS", 50000))) {
    ArgGenerator gen(seed, false);
    const std::vector<std::string> args = gen.Args();
    std::string why;
    try {
      why = Broken(ParseExportArgs(args));
      ++accepted;
    } catch (const UsageError& e) {
      if (std::string(e.what()).empty()) why = "a usage error without a message";
      ++refused;
    } catch (const std::exception& e) {
      why = std::string("raised ") + typeid(e).name() + ": " + e.what();
    }
    if (why.empty()) continue;
    ADD_FAILURE() << "seed " << seed << " (replay: RUNLINE_FUZZ_SEED=" << seed << "), arguments"
                  << Quoted(args) << ": " << why;
    if (++failures == 5) break;
  }
  std::cout << accepted + refused << " argument vectors: " << accepted << " accepted, " << refused
            << " refused\n";
}

// A folder the program runs in, with a neighbour folder and files it must
// leave alone unless one of them is its -o target.
class Sandbox {
 public:
  Sandbox()
      : root_(fs::weakly_canonical(fs::temp_directory_path()) /
              ("runline-fuzz-" + std::to_string(getpid()))) {}
  ~Sandbox() { fs::remove_all(root_); }

  void Reset() {
    fs::remove_all(root_);
    fs::create_directories(work() / "sub");
    std::ofstream(work() / "keep.txt") << "keep";
    std::ofstream(box() / "beside.txt") << "beside";
  }
  fs::path box() const { return root_ / "box"; }
  fs::path work() const { return box() / "work"; }
  fs::path stderrFile() const { return root_ / "stderr.txt"; }

  // Every file under the box with its contents.
  std::map<fs::path, std::string> Files() const {
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(box())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      files[e.path()] = content.str();
    }
    return files;
  }

 private:
  fs::path root_;
};

struct Outcome {
  bool finished = false;
  int signal = 0;
  int status = -1;
  std::string err;
};

// Runs the program in the sandbox's working folder, killing it after `limit`.
Outcome RunProgram(const Sandbox& box, const std::vector<std::string>& args, std::chrono::seconds limit) {
  std::vector<char*> argv{const_cast<char*>(RUNLINE_EXPORT_BIN)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(box.stderrFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(box.work().c_str()) != 0)
      _exit(125);
    execv(argv[0], argv.data());
    _exit(126);
  }
  Outcome r;
  if (pid < 0) return r;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int raw = 0;
  while (waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.finished = true;
  if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  std::ifstream in(box.stderrFile());
  std::ostringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  return r;
}

// The file a successful run may have written: the value of its last -o.
std::optional<fs::path> Target(const Sandbox& box, const std::vector<std::string>& args) {
  std::optional<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-o" || a == "--output") && i + 1 < args.size()) {
      out = args[++i];
    } else if (a.rfind("--output=", 0) == 0) {
      out = a.substr(9);
    } else if (a == "--format" || a == "--press-at" || a == "--at" || a == "--from" || a == "--to" ||
               a == "--scale" || a == "--packed-version") {
      ++i;  // its value is not an option
    }
  }
  if (!out || *out == "-") return std::nullopt;
  return fs::weakly_canonical(box.work() / *out);
}

std::string Judge(const Sandbox& box, const std::vector<std::string>& args, const Outcome& r,
                  const std::map<fs::path, std::string>& before) {
  if (!r.finished) return "still running after the time limit";
  if (r.signal) return "killed by signal " + std::to_string(r.signal) + "\n" + r.err;
  if (r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos) {
    return "a sanitizer report:\n" + r.err;
  }
  if (r.status != 0 && r.status != 2) return "exit status " + std::to_string(r.status) + ": " + r.err;
  if (r.status == 2 &&
      (std::count(r.err.begin(), r.err.end(), '\n') != 1 || r.err.rfind("runline-export: ", 0) != 0)) {
    return "not one line on a refusal: " + r.err;
  }
  const std::optional<fs::path> target = r.status == 0 ? Target(box, args) : std::nullopt;
  std::string why;
  const auto after = box.Files();
  for (const auto& [path, content] : after) {
    const auto was = before.find(path);
    if ((was == before.end() || was->second != content) && path != target)
      why += "\n  wrote " + path.string();
  }
  for (const auto& [path, content] : before) {
    if (!after.count(path)) why += "\n  removed " + path.string();
  }
  return why.empty() ? "" : "files outside -o:" + why;
}

TEST(ExportArgsFuzz, TheProgramNeverCrashesHangsOrWritesOutsideItsOutput) {
  Sandbox box;
  int failures = 0;
  std::map<int, int> statuses;
  const auto began = std::chrono::steady_clock::now();
  for (const std::uint64_t seed : Seeds(EnvNumber("RUNLINE_FUZZ_RUNS", 40))) {
    ArgGenerator gen(seed, true);
    const std::vector<std::string> args = gen.OneIn(4) ? gen.Args() : gen.ProgramArgs();
    box.Reset();
    const auto before = box.Files();
    const Outcome r = RunProgram(box, args, std::chrono::seconds(120));
    ++statuses[r.status];
    const std::string why = Judge(box, args, r, before);
    if (why.empty()) continue;
    ADD_FAILURE() << "seed " << seed << " (replay: RUNLINE_FUZZ_SEED=" << seed << "), runline-export"
                  << Quoted(args) << ": " << why;
    if (++failures == 3) break;
  }
  std::cout << "runs by exit status:";
  for (const auto& [status, n] : statuses) std::cout << ' ' << status << ": " << n;
  std::cout << "; "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                   .count()
            << " ms\n";
}

}  // namespace
}  // namespace runline
