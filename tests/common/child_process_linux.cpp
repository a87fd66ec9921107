// Forked children, programs started beside the test, pseudo terminals and RLIMIT_FSIZE for the
// tests of the Linux build.
#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/common/child_process.h"

// Starts programs and forked copies with fork and exec, and turns what waitpid reports into an
// Ending. The environment and argument arrays are built in the parent, so that the new process has
// little left to do before execve. A Child keeps the process id, the write end of an optional
// input pipe and, once the process has been reaped, its Ending; signalling, waiting and
// destruction all consult that stored Ending first. RunOnTerminal uses the same exec image but
// reads the output to its end before it reaps.
extern char** environ;

namespace test_process {
namespace {

Ending FromWaitStatus(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {};
}

// Waits for `pid`; with `noHang`, nothing while it still runs.
std::optional<Ending> Reap(pid_t pid, bool noHang) {
  // Without `noHang` the result always holds a value, since waitpid returns 0 only under WNOHANG;
  // callers dereference it on that ground. A failed wait gives the default Ending, status -1 and
  // signal 0.
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid, &status, noHang ? WNOHANG : 0)) < 0 && errno == EINTR) {
  }
  if (done == 0) return std::nullopt;
  return done == pid ? FromWaitStatus(status) : Ending{};
}

// The parts of an exec made before the fork: the child only points at them.
struct ExecImage {
  std::vector<std::string> strings;
  std::vector<char*> argv, envp;

  explicit ExecImage(const Program& program) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      // Inherited entries that the program sets or removes are dropped here, so a set name appears
      // once, with its new value.
      if (!program.environment.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto& [name, value] : program.environment)
      if (value) env.push_back(name + "=" + *value);
    strings.push_back(program.path);
    strings.insert(strings.end(), program.arguments.begin(), program.arguments.end());
    const size_t argc = strings.size();
    strings.insert(strings.end(), env.begin(), env.end());
    // Pointers are taken only now that `strings` is complete, as further growth could move the
    // text they point at. With two arguments argc is 3: strings 0 to 2 go to argv, the rest to
    // envp.
    for (size_t i = 0; i < strings.size(); ++i) (i < argc ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
  // In the child: does not return.
  [[noreturn]] void Exec() {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
};

}  // namespace

int RunInChild(const std::function<int()>& body, double killAfter) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  // _exit skips the exit handlers and stream flushing that the copy inherited from the parent.
  if (child == 0) ::_exit(body());
  if (killAfter >= 0) {
    // Sleeps the full time even if the copy ends sooner. It stays unreaped until the wait below,
    // so its id cannot be reused and its own exit status survives the late kill.
    std::this_thread::sleep_for(std::chrono::duration<double>(killAfter));
    ::kill(child, SIGKILL);
  }
  const Ending ending = *Reap(child, false);
  return ending.signal ? -1 : ending.exitStatus;
}

Child::Child(const Program& program) {
  ExecImage image(program);
  int pipeEnds[2] = {-1, -1};
  // O_CLOEXEC closes both original ends at exec, while the dup2 copy on descriptor 0 stays open.
  // If the program kept the write end, it would never see the end of its input.
  if (program.input == Program::Input::kPipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    const bool nullInput = program.input == Program::Input::kNull;
    const int null = nullInput || program.quiet ? ::open("/dev/null", O_RDWR) : -1;
    if (program.input == Program::Input::kPipe) ::dup2(pipeEnds[0], 0);
    if (nullInput) ::dup2(null, 0);
    if (program.quiet) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    image.Exec();
  }
  if (pipeEnds[0] >= 0) {
    ::close(pipeEnds[0]);
    input_ = pipeEnds[1];
    if (pid_ < 0) CloseInput();
  }
}

Child::Child(Child&& other) noexcept : pid_(other.pid_), input_(other.input_), ending_(other.ending_) {
  other.pid_ = -1;
  other.input_ = -1;
}

Child::~Child() {
  CloseInput();
  if (Started() && !ending_) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
}

// After reaping, the id may belong to another process, so nothing is sent.
bool Child::Signal(int signal) const { return Started() && !ending_ && ::kill(pid_, signal) == 0; }

bool Child::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(input_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void Child::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

Ending Child::Wait() {
  if (!ending_ && Started()) ending_ = Reap(pid_, false);
  return ending_.value_or(Ending{});
}

std::optional<Ending> Child::WaitFor(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ending_ && Started()) {
    // Polls before looking at the deadline, so even a limit of 0 notices a program that has
    // already ended.
    ending_ = Reap(pid_, true);
    if (ending_ || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Started() ? ending_ : Ending{};
}

TerminalRun RunOnTerminal(const Program& program, std::optional<TerminalSize> size) {
  ExecImage image(program);
  winsize window{};
  if (size) {
    window.ws_col = static_cast<unsigned short>(size->columns);
    window.ws_row = static_cast<unsigned short>(size->rows);
  }
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, size ? &window : nullptr);
  if (pid < 0) return {"forkpty failed", {}};
  if (pid == 0) image.Exec();
  TerminalRun run;
  char buffer[512];
  ssize_t n;
  // The read fails (EIO) once the program has closed its side.
  while ((n = ::read(terminal, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) run.shown.append(buffer, static_cast<size_t>(n));
  // Reaping comes after the reading, because a program blocked on a full terminal buffer would
  // never end.
  run.ending = *Reap(pid, false);
  ::close(terminal);
  return run;
}

bool MountSmallDisk(const std::string& folder, uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  // The private remount must precede the tmpfs mount, or that mount could propagate out of the new
  // namespace.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is saved and changed; the untouched hard limit lets the destructor raise
  // it again.
  saved_ = limit.rlim_cur;
  // A write past the limit then fails with EFBIG instead of ending the process.
  savedSignal_ = ::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = saved_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, savedSignal_);
}

}  // namespace test_process
