// The import descriptor (kind 3): describes the MPEG-4 AAC importer and creates readers.
#pragma once

#include "frame/descriptor.h"

namespace quarn {

/// Flags every reader reports; also the import descriptor's reader flags (bits 4-8, 12, 18).
inline constexpr uint32_t kReaderFlags = 0x000411F0u;

class ImportDescriptor final : public Descriptor<ImportDescriptor, IReaderFactory> {
 public:
  int32_t QUARN_THISCALL GetKind() override { return 3; }
  bool QUARN_THISCALL Exit() override { return true; }

  uint32_t QUARN_THISCALL GetReaderFlags() override { return kReaderFlags; }
  bool QUARN_THISCALL CreateReader(const char* path, IUnknown** reader, uint32_t, uint32_t,
                                   IStatus** status) override;
};

}  // namespace quarn
