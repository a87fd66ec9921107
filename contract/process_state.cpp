/*
 * Holds the process-wide host pointer, borrowed and accessed plainly, and the live-object count,
 * which tokens change atomically so that they may come and go on different threads.
 */
#include "contract/host_pointer.h"
#include "contract/live_objects.h"
#include "platform/interlocked.h"

namespace quarn {
namespace {
IUnknown* hostPointer = nullptr;
int32_t liveObjects = 0;
}  // namespace

IUnknown* HostPointer() { return hostPointer; }
void SetHostPointer(IUnknown* host) { hostPointer = host; }
// The first non-null host stays; later calls change nothing.
void SetHostPointerIfEmpty(IUnknown* host) {
  if (!hostPointer) hostPointer = host;
}

int32_t LiveObjectCount() { return __atomic_load_n(&liveObjects, __ATOMIC_SEQ_CST); }
LiveObjectToken::LiveObjectToken() { platform::InterlockedIncrement(&liveObjects); }
LiveObjectToken::~LiveObjectToken() { platform::InterlockedDecrement(&liveObjects); }

}  // namespace quarn
