// The import descriptor (kind 3): describes the MPEG-4 AAC importer and creates readers.
#pragma once

#include "frame/descriptor.h"
#include "import/reader_flags.h"

namespace quarn {

class ImportDescriptor final : public Descriptor<ImportDescriptor, IReaderFactory> {
 public:
  int32_t QUARN_THISCALL GetKind() override { return 3; }
  bool QUARN_THISCALL Exit() override { return true; }

  uint32_t QUARN_THISCALL GetReaderFlags() override { return kReaderFlags; }
  bool QUARN_THISCALL CreateReader(const char* path, IUnknown** reader, uint32_t, uint32_t,
                                   IStatus** status) override;
};

}  // namespace quarn
