// What a test asks of processes beyond the oracles: a forked copy of itself, a program started
// beside it (its arguments, environment and standard streams; a signal, a wait with a time
// limit; a pseudo terminal of its own), and a limit on the size of the files it writes. Only
// the Linux build has them (child_process_linux.cpp); the Windows build keeps the tests that
// use them out of its run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_process {

/// Runs `body` in a copy of this process and waits for it; the copy is killed after `killAfter`
/// seconds unless that is negative. The copy's exit status (what `body` returned), or -1 when
/// it was killed or did not start.
int RunInChild(const std::function<int()>& body, double killAfter = -1);

/// How a started program ended: it exited with a status, or a signal ended it.
struct Ending {
  int exitStatus = -1;  // -1 when it did not exit (or did not start)
  int signal = 0;       // the signal that ended it; 0 when none did

  bool Exited(int status) const { return signal == 0 && exitStatus == status; }
  bool EndedBy(int s) const { return signal == s; }
};

inline std::ostream& operator<<(std::ostream& out, const Ending& ending) {
  if (ending.signal) return out << "ended by signal " << ending.signal;
  return ending.exitStatus < 0 ? out << "did not end" : out << "exit status " << ending.exitStatus;
}

/// A program to start: its path (not searched for), its arguments, the changes to the
/// environment it inherits, and where its standard streams go.
struct Program {
  enum class Input { kInherited, kNull, kPipe };

  Program(std::string path, std::vector<std::string> arguments = {})
      : path(std::move(path)), arguments(std::move(arguments)) {}

  std::string path;
  std::vector<std::string> arguments;                             // after its name, which is `path`
  std::map<std::string, std::optional<std::string>> environment;  // set, or removed when empty
  Input input = Input::kInherited;                                // kPipe: what Child::Write writes
  bool quiet = false;  // standard output and error go to the null device
};

/// A program started beside the test; killed and waited for at destruction if it still runs,
/// so a failed assertion leaves no process behind.
class Child {
 public:
  explicit Child(const Program& program);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  bool Started() const { return pid_ > 0; }
  int pid() const { return pid_; }

  /// Sends `signal` (a number of <csignal>); false when it cannot be sent.
  bool Signal(int signal) const;
  /// Writes all of `bytes` to its standard input (Program::Input::kPipe); false when that fails.
  bool Write(std::string_view bytes);
  /// Closes its standard input, so that it reads to the end.
  void CloseInput();
  /// Waits for it to end.
  Ending Wait();
  /// Waits at most `seconds`; nothing when it still runs then.
  std::optional<Ending> WaitFor(double seconds);

 private:
  int pid_ = -1;
  int input_ = -1;
  std::optional<Ending> ending_;
};

/// The size of a pseudo terminal, in characters.
struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

/// What a program on a pseudo terminal showed there, and how it ended.
struct TerminalRun {
  std::string shown;
  Ending ending;
};

/// Runs `program` on a pseudo terminal of its own (its standard streams, whatever `program`
/// says of them) of `size`, or of the system's default size, until it ends.
TerminalRun RunOnTerminal(const Program& program, std::optional<TerminalSize> size = std::nullopt);

/// In a child of RunInChild: a file system of `bytes` of its own over `folder`, seen by this
/// process only (a tmpfs in a mount namespace of its own), gone with it. False where that
/// cannot be done (not the superuser).
bool MountSmallDisk(const std::string& folder, uint64_t bytes);

/// While it lives, files this process writes cannot grow past `bytes`: the write fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  uint64_t saved_ = 0;
  void (*savedSignal_)(int) = nullptr;
};

}  // namespace test_process
