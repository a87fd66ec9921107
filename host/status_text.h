// Texts for what a failing slot reported through its status object.
#pragma once

#include <string>

#include "contract/interfaces.h"

namespace host {

/// "system error 2: file not found", "error 0x80000006: end of the decoded stream", ...
/// Releases the status object. A null status gives `fallback`.
std::string DescribeStatus(quarn::IStatus* status, const std::string& fallback);

}  // namespace host
