// The interface identifiers of the binary contract, one table in registry form: the host
// catalogue's and this library's own extensions (ISettingsRecord).
// QUARN_INTERFACE_IDS drives both the constants and the name lookup.
#pragma once

#include <cstddef>
#include <string_view>

#include "contract/guid.h"

namespace quarn {

// X(name, registry form)
#define QUARN_INTERFACE_IDS(X)                                      \
  X(IUnknown, "{00000000-0000-0000-C000-000000000046}")             \
  X(IAggregatable, "{BD8395AF-39ED-4DDC-95CF-5DFF4620E279}")        \
  X(IPluginComponent, "{0D7EA5C4-DAF9-4738-BB57-EEFDE39CFF8C}")     \
  X(IComponentEnumerator, "{FC2E77B1-6278-452B-9756-7AC24E807778}") \
  X(IVendorInfo, "{1446D8C0-3989-4143-86B4-D585A96EF8AE}")          \
  X(IReaderFactory, "{C69677F6-15F4-4555-B55E-4FF3E0EE8477}")       \
  X(IEncoderFactory, "{BB980E93-637F-4373-8F7D-A8AA103CA732}")      \
  X(IFileExtensionList, "{243C1749-490A-492E-8F84-01C302D1252D}")   \
  X(IDefaultsEditor, "{F50907A0-C032-4935-A3E0-832003E44F06}")      \
  X(IAudioFile, "{FA6A3CF1-E837-42C2-ADDC-8B5044D6848E}")           \
  X(IComponentObject, "{B7381FAD-0B9C-4CBB-9EB6-7ED73D8BF8F9}")     \
  X(IStreamSession, "{B388F5E3-94B2-40FF-BCE9-0AC8DBF551CB}")       \
  X(IPcmSink, "{B011FB4D-3A88-4A32-BCD6-DBF0DDBFCFC0}")             \
  X(IEncoderAccess, "{CC2C9841-0EFC-4A93-BA6A-2A8BBD10FF15}")       \
  X(ITagWriter, "{FB863BAF-AB38-4851-8B61-1402B27D2FA4}")           \
  X(ISourceLength, "{39A4F833-E01E-4758-ADB2-602304289AB8}")        \
  X(IStreamInfo, "{97419CAA-38E4-4A93-9895-E03FB96F253E}")          \
  X(IPcmSource, "{3F1BCD1C-90E7-467B-9F75-E8D8E5D61BDA}")           \
  X(ISeekable, "{BEC79707-7BAC-415B-9F90-48F9D875B40C}")            \
  X(IFrameCounter, "{C29CD009-7187-498F-8F07-30E22FEE392B}")        \
  X(IFileDetails, "{D3787698-F154-4C09-9F19-EE43D0F1F4BE}")         \
  X(ITagReader, "{D5741427-89F9-409B-9349-5B82E520571F}")           \
  X(IBitRateInfo, "{65DBC9B4-8A5E-4192-A309-ECDC94CE0364}")         \
  X(IStatus, "{C6D81A4A-A3CB-4D32-9BB9-B370BC4EDE6C}")              \
  X(IStatusDetail, "{3CCD01A1-474C-4517-A9C4-D1E30D62922B}")        \
  X(IHostProductInfo, "{C86F7224-343C-4577-BF6D-12FA517A0AA2}")     \
  X(IHostLanguage, "{FEFB0CDF-C033-4BBC-8A0A-9F113188DB71}")        \
  X(ISettingsRecord, "{136E0B3F-2972-4576-ABE8-5EAE5CAC7EB2}")

namespace detail {
// Accepts both letter cases: 'B' gives 11 through the second branch and 'b' gives 11 through the
// last. The last branch takes whatever the first two leave, so callers must pass hex digits only.
constexpr uint8_t HexDigit(char c) {
  return c >= '0' && c <= '9'   ? static_cast<uint8_t>(c - '0')
         : c >= 'A' && c <= 'F' ? static_cast<uint8_t>(c - 'A' + 10)
                                : static_cast<uint8_t>(c - 'a' + 10);
}
// Reads the most significant digit first, each step moving the earlier ones up four bits: "46"
// gives 4, then 4 << 4 | 6 = 0x46. Eight digits fill the result; a ninth would push the first one
// out.
constexpr uint32_t Hex(const char* s, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = v << 4 | HexDigit(s[i]);
  return v;
}
}  // namespace detail

/// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time.
constexpr Guid GuidFromRegistryForm(const char (&s)[39]) {
  // Offsets count the opening brace at 0 and the dashes at 9, 14, 19 and 24. The casts are needed
  // because braces refuse to narrow 32 bits to 16; four digits always fit.
  Guid g{detail::Hex(s + 1, 8),
         static_cast<uint16_t>(detail::Hex(s + 10, 4)),
         static_cast<uint16_t>(detail::Hex(s + 15, 4)),
         {}};
  // Start of each byte's digit pair; the step from 22 to 25 skips the dash at 24. For IUnknown,
  // offset 20 reads "C0" into data4[0] and offset 35 reads "46" into data4[7].
  constexpr int kTail[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<uint8_t>(detail::Hex(s + kTail[i], 2));
  return g;
}

// Being inline, each constant is one object in the whole program, so a reference or pointer to it
// means the same object in every source file.
#define QUARN_DECLARE_IID(name, text) inline constexpr Guid IID_##name = GuidFromRegistryForm(text);
QUARN_INTERFACE_IDS(QUARN_DECLARE_IID)
#undef QUARN_DECLARE_IID

struct InterfaceIdEntry {
  std::string_view name;
  // Points at the IID_ constant itself, which lives as long as the program.
  const Guid* id;
};

// The trailing comma separates the entries, as the list macro puts nothing between its rows.
#define QUARN_IID_ENTRY(name, text) {#name, &IID_##name},
inline constexpr InterfaceIdEntry kInterfaceIds[] = {QUARN_INTERFACE_IDS(QUARN_IID_ENTRY)};
#undef QUARN_IID_ENTRY

/// Name of an identifier of the table, or empty when it is none of them.
constexpr std::string_view InterfaceName(const Guid& id) {
  // Compares values, not addresses, so a caller's own copy of an identifier is found too.
  for (const auto& e : kInterfaceIds)
    if (*e.id == id) return e.name;
  // This view's data() is null, so test empty() before using it as a C string.
  return {};
}

}  // namespace quarn
