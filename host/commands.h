// The commands of quarn-host; each returns the exit status (0 ok, 1 failure, 2 usage).
#pragma once

#include "host/session.h"

namespace host {

int RunComponents(int argc, char** argv);
int RunDump(int argc, char** argv);
int RunInfo(Session& s, int argc, char** argv);
int RunDecode(Session& s, int argc, char** argv);
int RunEncode(Session& s, int argc, char** argv);
int RunDetails(Session& s, int argc, char** argv);
int RunDefaults(Session& s, HostObject& hostObject, int argc, char** argv);

}  // namespace host
