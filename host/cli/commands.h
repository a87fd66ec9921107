// The commands of quarn-host and their help texts; each returns the exit status (0 ok,
// 1 failure, 2 usage).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/session/host_object.h"
#include "host/session/session.h"

namespace host {

/// What a command runs with: the host's object, and the plug-in session once opened.
class HostContext {
 public:
  explicit HostContext(HostObject& hostObject) : hostObject_(hostObject) {}
  HostObject& Host() { return hostObject_; }
  /// Opens the plug-in (QUARN_PLUGIN, else the default place) on first use; null after
  /// printing why it cannot be loaded.
  Session* OpenSession();
  /// Ends the session: the plug-in's Exit runs (the export descriptor saves the defaults).
  void CloseSession() { session_.reset(); }

 private:
  HostObject& hostObject_;
  std::unique_ptr<Session> session_;
};

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* synopsis;  // the arguments, after "quarn-host NAME"
  const char* summary;   // one line for the command list
  const char* details;   // the options, one per line; may be empty
  int (*run)(HostContext& context, const Args& args);
};

/// Every command, in the order the help lists them.
const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

/// Prints a command's usage and details to `out`.
void PrintCommandHelp(const Command& command, std::FILE* out);
/// Prints "quarn-host: MESSAGE", the command's usage and where its help is; returns 2.
int UsageError(const std::string& command, const std::string& message);

int RunInfo(HostContext& context, const Args& args);
int RunDecode(HostContext& context, const Args& args);
int RunEncode(HostContext& context, const Args& args);
int RunDetails(HostContext& context, const Args& args);
int RunDefaults(HostContext& context, const Args& args);
int RunDump(HostContext& context, const Args& args);
int RunComponents(HostContext& context, const Args& args);

/// Whether `args` asks for the command's help (-h or --help anywhere).
bool AsksForHelp(const Args& args);

/// "no display available" for a dialog that needs a person; true when one can be shown.
bool CheckDisplay(const std::string& what);

}  // namespace host
