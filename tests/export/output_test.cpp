// Where runline-export writes, told with -o: each kind of target made inside
// a temporary folder (device copies with mknod, never the real ones), run as
// root and as an ordinary user. For each: what is left on disk, what a
// reader received and the exit status.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct Outcome {
  int status = -1;
  std::string out;  // what standard output received
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `bin` in `cwd` with standard output and error read here, as `as`
// when given; with `readerGone` nobody reads standard output.
Outcome Export(const fs::path& bin, const std::vector<std::string>& args, const fs::path& cwd,
               std::optional<uid_t> as, bool readerGone = false) {
  std::vector<char*> argv{const_cast<char*>(bin.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The sanitizers' suppression file may lie where the other user cannot
  // read it; the exporter has no Qt to suppress.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!as || std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || chdir(cwd.c_str()) != 0) _exit(125);
    if (as && (setgroups(0, nullptr) != 0 || setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
               setresuid(*as, *as, *as) != 0)) {
      _exit(124);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(126);
  }
  close(out[1]);
  close(err[1]);
  if (readerGone) close(out[0]);
  Outcome r;
  std::vector<pollfd> fds{{err[0], POLLIN, 0}};
  if (!readerGone) fds.push_back({out[0], POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[65536];
  while (!fds.empty() && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) break;
    for (std::size_t i = fds.size(); i-- > 0;) {
      if (!fds[i].revents) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (fds[i].fd == out[0] ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      } else {
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  if (!fds.empty()) kill(pid, SIGKILL);  // hung: fails the status check below
  int raw = 0;
  waitpid(pid, &raw, 0);
  close(err[0]);
  if (!readerGone) close(out[0]);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (!fds.empty()) r.err += "(killed after 60 s)";
  return r;
}

// Reads a FIFO to its end on its own thread, as a waiting consumer would.
class FifoReader {
 public:
  // `spare` is a second name of the FIFO outside the folder under test, to
  // let the reader go should the FIFO's own name be replaced.
  FifoReader(fs::path fifo, fs::path spare)
      : spare_(std::move(spare)), thread_([this, fifo] {
          const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) return;
          char buf[65536];
          ssize_t n = 0;
          while ((n = read(fd, buf, sizeof buf)) > 0) got_.append(buf, static_cast<std::size_t>(n));
          close(fd);
        }) {}
  std::string Finish() {
    // A writer that comes and goes ends a reader still waiting to open.
    const int release = open(spare_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (release >= 0) close(release);
    thread_.join();
    return got_;
  }

 private:
  fs::path spare_;
  std::string got_;
  std::thread thread_;
};

struct Seen {
  fs::path dir;
  Outcome run;
  std::string fifoGot;
};

struct Target {
  const char* what;
  std::string name;  // the value of -o, relative to the folder under test
  bool needsMknod;
  std::function<void(const fs::path&)> make;
  int status;
  std::function<void(const Seen&, const std::string& trace)> check;
  bool readerGone = false;
};

mode_t Umask() {
  const mode_t m = umask(0);
  umask(m);
  return m;
}

struct stat Lstat(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st;
}

void MakeFile(const fs::path& p, const std::string& text, mode_t mode) {
  std::ofstream(p) << text;
  fs::permissions(p, static_cast<fs::perms>(mode));
}

void MakeDevice(const fs::path& p, unsigned minor) {
  ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0) << std::strerror(errno);
  chmod(p.c_str(), 0666);  // whatever the umask took away
}

void ExpectDevice(const fs::path& p, unsigned minor) {
  const struct stat st = Lstat(p);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << p << " is no longer a device";
  EXPECT_EQ(st.st_rdev, makedev(1, minor));
}

class ExportOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("runline-output-" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    fs::permissions(base_, fs::perms(0755));
    // A copy the other user may run wherever the build lies.
    bin_ = base_ / "runline-export";
    fs::copy_file(RUNLINE_EXPORT_BIN, bin_);
    fs::permissions(bin_, fs::perms(0755));
    const Outcome ref = Export(bin_, {"-o", "-"}, base_, std::nullopt);
    ASSERT_EQ(ref.status, 0) << ref.err;
    trace_ = ref.out;
    ASSERT_GT(trace_.size(), 256u * 1024) << "longer than the pipe's and the writer's buffers together";
  }
  void TearDown() override { fs::remove_all(base_); }

  // Every target in a folder of its own, run as `as` (or as this process).
  void RunTable(std::optional<uid_t> as);

  fs::path base_, bin_;
  std::string trace_;
};

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {"a new name", "new.trace", false, [](const fs::path&) {}, 0,
       [](const Seen& s, const std::string& trace) {
         EXPECT_EQ(Slurp(s.dir / "new.trace"), trace);
         EXPECT_EQ(Lstat(s.dir / "new.trace").st_mode & 07777, 0666 & ~Umask());
       }},
      {"an existing 0600 file", "priv.trace", false,
       [](const fs::path& d) {
         MakeFile(d / "priv.trace", "old", 0600);
         if (geteuid() == 0) {
           EXPECT_EQ(chown((d / "priv.trace").c_str(), kNobody, kNogroup), 0);
         }
       },
       0,
       [](const Seen& s, const std::string& trace) {
         EXPECT_EQ(Slurp(s.dir / "priv.trace"), trace);
         const struct stat st = Lstat(s.dir / "priv.trace");
         EXPECT_EQ(st.st_mode & 07777, 0600u) << "still private";
         EXPECT_EQ(st.st_uid, geteuid() == 0 ? kNobody : geteuid()) << "the owner kept";
       }},
      {"a symlink to a file", "link.trace", false,
       [](const fs::path& d) {
         MakeFile(d / "real.trace", "old", 0640);
         fs::create_symlink("real.trace", d / "link.trace");
       },
       0,
       [](const Seen& s, const std::string& trace) {
         ASSERT_TRUE(fs::is_symlink(s.dir / "link.trace")) << "the link stays";
         EXPECT_EQ(fs::read_symlink(s.dir / "link.trace"), "real.trace");
         EXPECT_EQ(Slurp(s.dir / "real.trace"), trace);
         EXPECT_EQ(Lstat(s.dir / "real.trace").st_mode & 07777, 0640u);
       }},
      {"a FIFO with a reader", "pipe", false,
       [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "pipe").c_str(), 0666), 0); }, 0,
       [](const Seen& s, const std::string& trace) {
         EXPECT_TRUE(S_ISFIFO(Lstat(s.dir / "pipe").st_mode)) << "still a FIFO";
         EXPECT_EQ(s.fifoGot.size(), trace.size());
         EXPECT_TRUE(s.fifoGot == trace) << "the reader got the trace";
       }},
      {"a copy of /dev/null", "null", true, [](const fs::path& d) { MakeDevice(d / "null", 3); }, 0,
       [](const Seen& s, const std::string&) { ExpectDevice(s.dir / "null", 3); }},
      {"a copy of /dev/full", "full", true, [](const fs::path& d) { MakeDevice(d / "full", 7); }, 1,
       [](const Seen& s, const std::string&) {
         ExpectDevice(s.dir / "full", 7);
         EXPECT_NE(s.run.err.find("No space left on device"), std::string::npos) << s.run.err;
       }},
      {"a symlink to /proc/self/fd/1", "stdout", false,
       [](const fs::path& d) { fs::create_symlink("/proc/self/fd/1", d / "stdout"); }, 0,
       [](const Seen& s, const std::string& trace) {
         EXPECT_TRUE(fs::is_symlink(s.dir / "stdout")) << "the link stays";
         EXPECT_EQ(s.run.out.size(), trace.size());
         EXPECT_TRUE(s.run.out == trace) << "standard output got the trace";
       }},
      {"standard output whose reader has gone", "-", false, [](const fs::path&) {}, 1,
       [](const Seen& s, const std::string&) {
         EXPECT_NE(s.run.err.find("Broken pipe"), std::string::npos) << s.run.err;
       },
       true},
      {"a folder", "folder", false, [](const fs::path& d) { fs::create_directory(d / "folder"); }, 2,
       [](const Seen& s, const std::string&) {
         EXPECT_TRUE(fs::is_directory(s.dir / "folder"));
         EXPECT_TRUE(fs::is_empty(s.dir / "folder"));
       }},
      {"a path in a missing folder", "missing/new.trace", false, [](const fs::path&) {}, 2,
       [](const Seen& s, const std::string&) { EXPECT_FALSE(fs::exists(s.dir / "missing")); }},
  };
  return targets;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

void ExportOutput::RunTable(std::optional<uid_t> as) {
  const bool root = geteuid() == 0;
  int n = 0;
  for (const Target& t : Targets()) {
    SCOPED_TRACE(t.what);
    if (t.needsMknod && !root) {
      std::cout << "[ SKIPPED  ] " << t.what << ": making a device copy with mknod needs root\n";
      continue;
    }
    const fs::path dir = base_ / ("target-" + std::to_string(++n));
    const fs::path spare = base_ / ("spare-" + std::to_string(n));
    fs::create_directory(dir);
    t.make(dir);
    if (as) {
      // The other user's own folder and files, as theirs would be.
      for (const auto& e : fs::recursive_directory_iterator(dir)) {
        lchown(e.path().c_str(), *as, kNogroup);
      }
      ASSERT_EQ(chown(dir.c_str(), *as, kNogroup), 0);
    }
    const bool fifo = fs::is_fifo(fs::symlink_status(dir / t.name));
    if (fifo) fs::create_hard_link(dir / t.name, spare);
    const std::set<std::string> before = Names(dir);

    std::optional<FifoReader> reader;
    if (fifo) reader.emplace(dir / t.name, spare);
    Seen seen{dir, Export(bin_, {"-o", t.name}, dir, as, t.readerGone), {}};
    if (reader) seen.fifoGot = reader->Finish();

    EXPECT_EQ(seen.run.status, t.status) << seen.run.err;
    if (t.status == 0) {
      EXPECT_EQ(seen.run.err, "");
    } else {
      EXPECT_EQ(std::count(seen.run.err.begin(), seen.run.err.end(), '\n'), 1) << seen.run.err;
      EXPECT_EQ(seen.run.err.rfind("runline-export: ", 0), 0u) << seen.run.err;
    }
    std::set<std::string> after = Names(dir);
    if (t.status == 0 && !before.count(t.name)) after.erase(t.name);
    EXPECT_EQ(after, before) << "nothing else appears or goes, no temporary file is left";
    if (t.name != "stdout" && t.name != "-") {
      EXPECT_EQ(seen.run.out, "") << "nothing on standard output";
    }
    t.check(seen, trace_);
  }
}

TEST_F(ExportOutput, TargetsAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as uid " << geteuid() << "; the root half needs root";
  RunTable(std::nullopt);
}

TEST_F(ExportOutput, TargetsAsAnOrdinaryUser) {
  // As root, the exporter runs as nobody; otherwise we are the ordinary user.
  RunTable(geteuid() == 0 ? std::optional<uid_t>(kNobody) : std::nullopt);
}

}  // namespace
