// Count of the readers and encoders the factories made that are still alive. The host must
// not unload while one lives, whatever the reference counts of the static objects say.
#pragma once

#include <cstdint>

namespace quarn {

int32_t LiveObjectCount();

/// Held by every reader and every encoder made by a factory (not the default encoder).
class LiveObjectToken {
 public:
  LiveObjectToken();
  ~LiveObjectToken();
  LiveObjectToken(const LiveObjectToken&) = delete;
  LiveObjectToken& operator=(const LiveObjectToken&) = delete;
};

}  // namespace quarn
