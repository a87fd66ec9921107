// Texts for failures, in the one wording quarn-host uses for system errors
// ("system error 2: file not found").
#pragma once

#include <string>
#include <system_error>

#include "contract/interfaces.h"
#include "host/session/ref.h"

namespace host {

/// "system error 2: file not found", "error 0x80000006: end of the decoded stream", ...
/// An empty status gives `fallback`.
std::string DescribeStatus(const Ref<quarn::IStatus>& status, const std::string& fallback);

/// "system error N: meaning" for a Windows error code.
std::string SystemErrorText(uint32_t code);
/// What an output that another export holds is refused with: "in use by another export"
/// and system error 32.
std::string InUseText();
/// The same for the thread's last error, as the platform calls leave it.
std::string LastErrorText();
/// The same for an errno value.
std::string ErrnoText(int err);
/// The same for a failed file-system call, whichever category the library chose for it.
std::string ErrorCodeText(const std::error_code& error);

}  // namespace host
