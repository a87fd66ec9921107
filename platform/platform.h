// platform/: the operating-system services the plug-in and the host need, one header each, with
// Windows names and Windows error codes so callers read like the Win32 code they stand in for.
// Each service with system calls has two implementations, chosen by the build: <name>_linux.cpp
// (the stand-in of libquarn-platform.so) and <name>_win32.cpp (the real system, linked into
// each Windows binary); what both share is in <name>.cpp over an internal <name>_system.h.
// Read this list first:
//   callconv.h      calling-convention macros of the binary interfaces (32-bit x86)
//   last_error.h    the thread's last-error value; errno mapped to Windows codes in one table
//   files.h         open for reading or update, create, temporary beside, replacing move, size,
//                   time, delete; the lock that keeps one export per output
//   environment.h   environment variables; the path and path-list separators; the search path
//   module.h        loaded modules by their Windows name ("aac.dll" -> aac.so), loading by path
//   interlocked.h   interlocked 32-bit increment and decrement
//   registry.h      HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE (registry-editor files on Linux)
//   resources.h     a module's embedded resources by type and id (cmake/EmbedResources.cmake)
//   version_info.h  file versions of modules (cmake/FileVersion.cmake)
//   url.h           URL parsing and the local-file check of output paths
//   codepage.h      the process's ANSI code page; conversion to and from UTF-8
//   utf8_text.h     the UTF-8 check, and UTF-8 or code-page text into the code page
#pragma once

#include "platform/callconv.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/interlocked.h"
#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/url.h"
#include "platform/utf8_text.h"
#include "platform/version_info.h"
