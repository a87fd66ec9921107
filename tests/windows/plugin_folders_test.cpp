// A host of the tests' own that loads aac.dll the way most hosts load plug-ins: by its full
// path with LoadLibraryW, from a folder that is neither the program's nor on PATH. The encoder
// library sits beside it, only in the registry's shared folder, or nowhere; each case exports
// and imports through the host library. Each case runs in a process of its own (see
// CMakeLists.txt), since every load appends its folder to the process's PATH.
#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/session/encoder_handle.h"
#include "host/session/host_object.h"
#include "host/session/reader_handle.h"
#include "host/session/session.h"
#include "host/session/status_text.h"
#include "platform/last_error.h"
#include "tests/common/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBuild = fs::path(QUARN_BUILD_DIR).make_preferred();
const fs::path kCorpusFile =
    fs::path(QUARN_SOURCE_DIR "/fuzz/corpus/reader/lc-stereo-44100.m4a").make_preferred();
constexpr char kSharedKey[] = "SOFTWARE\\Vantor\\Shared";

// A folder of the given name in a temporary folder of the system's, removed at the end.
struct Folder {
  mp4_test::TempDir temp{mp4_test::TempDir::Place::kSystem};
  fs::path path;
  explicit Folder(const std::string& name) : path(temp.path() / name) { fs::create_directory(path); }
};

// Registry value "Lib" of the shared key set (or removed) for the test, put back afterwards.
class SharedLibValue {
 public:
  explicit SharedLibValue(const std::optional<fs::path>& folder) {
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                    nullptr);
    char old[4096];
    DWORD size = sizeof old, type = 0;
    if (RegQueryValueExA(key_, "Lib", nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS)
      saved_ = std::string(old, strnlen(old, size));
    if (folder) {
      const std::string text = folder->string();
      RegSetValueExA(key_, "Lib", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     DWORD(text.size() + 1));
    } else {
      RegDeleteValueA(key_, "Lib");
    }
  }
  ~SharedLibValue() {
    if (saved_)
      RegSetValueExA(key_, "Lib", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_->c_str()),
                     DWORD(saved_->size() + 1));
    else RegDeleteValueA(key_, "Lib");
    RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
  std::optional<std::string> saved_;
};

// Exports one second of a stereo tone to `out`; empty when it worked, else what failed.
std::string ExportTone(host::Session& session, const fs::path& out) {
  host::EncoderHandle encoder;
  std::string error;
  if (!encoder.Create(session, {44100, 16, 2}, &error)) return error;
  host::Ref<quarn::IStatus> status;
  if (!encoder.file->SetFileName(out.string().c_str(), status.out()))
    return host::DescribeStatus(status, "refused");
  if (!encoder.session->Open(status.out())) return host::DescribeStatus(status, "open failed");
  std::vector<int16_t> pcm(44100 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * std::sin(double(i / 2) * 0.0627));
  const bool written = encoder.sink->Write(pcm.data(), uint32_t(pcm.size() * 2), 0, status.out());
  const std::string why = written ? "" : host::DescribeStatus(status, "write failed");
  if (!encoder.session->Close(status.out()) && written) return host::DescribeStatus(status, "close failed");
  return why;
}

// Decodes the whole file; the bytes of PCM it delivered, 0 when it was refused.
uint64_t ImportAll(host::Session& session, const fs::path& file) {
  host::ReaderHandle reader;
  std::string error;
  if (!reader.Create(session, file.string(), &error)) {
    ADD_FAILURE() << file << ": " << error;
    return 0;
  }
  host::Ref<quarn::IStatus> status;
  if (!reader.session->Open(status.out())) return 0;
  std::vector<char> block(65536);
  uint64_t total = 0;
  uint32_t got = 0, state = 0;
  while (reader.pcm->Read(block.data(), int32_t(block.size()), &got, &state, status.out()) && got > 0)
    total += got;
  reader.session->Close(nullptr);
  return total;
}

// The process's open handles by kind ("Event", "Thread", ...). The system's handle count is not
// there under every Windows (Wine answers 0), so the handle values are tried one by one.
std::map<std::wstring, int> OpenHandles() {
  using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
  std::map<std::wstring, int> kinds;
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    const auto handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags)) continue;
    // ObjectTypeInformation: a counted string first.
    alignas(8) unsigned char type[1024] = {};
    std::wstring name = L"?";
    if (query && query(handle, 2, type, sizeof type, nullptr) >= 0) {
      const auto* text = reinterpret_cast<const UNICODE_STRING*>(type);
      name.assign(text->Buffer, text->Length / sizeof(wchar_t));
    }
    ++kinds[name];
  }
  return kinds;
}

std::string Describe(const std::map<std::wstring, int>& kinds) {
  std::string text;
  for (const auto& [kind, count] : kinds)
    text += fs::path(kind).string() + " " + std::to_string(count) + "; ";
  return text;
}

enum class Encoder { Beside, InSharedFolder, Nowhere };

void LoadExportImport(Encoder where) {
  Folder plugins("quarn plug-ins"), shared("quarn shared");
  fs::copy_file(kBuild / "aac.dll", plugins.path / "aac.dll");
  if (where == Encoder::Beside) fs::copy_file(kBuild / "aacenc32.dll", plugins.path / "aacenc32.dll");
  if (where == Encoder::InSharedFolder) fs::copy_file(kBuild / "aacenc32.dll", shared.path / "aacenc32.dll");
  // Beside and nowhere: a shared folder that is named but lacks the library.
  const SharedLibValue lib(where == Encoder::Nowhere ? std::nullopt : std::optional<fs::path>(shared.path));
  const fs::path plugin = plugins.path / "aac.dll";

  // As a host does it: the full path, no flags.
  const HMODULE module = LoadLibraryW(plugin.wstring().c_str());
  ASSERT_NE(module, nullptr) << "aac.dll did not load: error " << GetLastError();
  {
    host::HostObject hostObject("Quarn Tests", "Plug-in folders");
    std::string error;
    auto session = host::Session::Open(plugin.string(), hostObject, &error);
    ASSERT_TRUE(session) << error;
    const fs::path out = plugins.path / "tone.mp4";
    const std::string exported = ExportTone(*session, out);
    if (where == Encoder::Nowhere) {
      EXPECT_EQ(exported, "the encoder library aacenc32.dll cannot be loaded: system error 126: " +
                              std::string(platform::ErrorMeaning(126)));
      EXPECT_FALSE(fs::exists(out));
    } else {
      EXPECT_EQ(exported, "");
      EXPECT_GT(ImportAll(*session, out), 44100u * 4 * 9 / 10);
    }
    EXPECT_GT(ImportAll(*session, kCorpusFile), 0u);
  }
  // The library was bound for the export only: nothing of it stays loaded.
  EXPECT_EQ(GetModuleHandleA("aacenc32.dll"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleA("aac.dll"), nullptr);
}

TEST(PluginFolders, EncoderLibraryBesideThePlugin) { LoadExportImport(Encoder::Beside); }
TEST(PluginFolders, EncoderLibraryOnlyInTheSharedFolder) { LoadExportImport(Encoder::InSharedFolder); }
TEST(PluginFolders, NoEncoderLibraryImportStillWorks) { LoadExportImport(Encoder::Nowhere); }

// A host that loads the plug-in per use: load, export, import, unload, a hundred times. What a
// cycle leaves (handles, memory) would pile up without bound.
TEST(PluginCycles, NothingIsLeftPerLoad) {
  Folder work("quarn cycles");
  const fs::path plugin = kBuild / "aac.dll";
  auto cycle = [&](int i) {
    const HMODULE module = LoadLibraryW(plugin.wstring().c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    {
      host::HostObject hostObject("Quarn Tests", "Plug-in cycles");
      std::string error;
      auto session = host::Session::Open(plugin.string(), hostObject, &error);
      ASSERT_TRUE(session) << error;
      const fs::path out = work.path / ("tone" + std::to_string(i % 2) + ".mp4");
      fs::remove(out);
      ASSERT_EQ(ExportTone(*session, out), "");
      ASSERT_GT(ImportAll(*session, out), 0u);
    }
    ASSERT_TRUE(FreeLibrary(module));
    ASSERT_EQ(GetModuleHandleA("aac.dll"), nullptr);
  };
  // The first cycles settle what the system keeps once per process.
  for (int i = 0; i < 3; ++i) cycle(i);
  const std::map<std::wstring, int> before = OpenHandles();
  PROCESS_MEMORY_COUNTERS memoryBefore{}, memoryAfter{};
  K32GetProcessMemoryInfo(GetCurrentProcess(), &memoryBefore, sizeof memoryBefore);
  constexpr int kCycles = 100;
  for (int i = 0; i < kCycles && !HasFatalFailure(); ++i) cycle(i);
  const std::map<std::wstring, int> after = OpenHandles();
  K32GetProcessMemoryInfo(GetCurrentProcess(), &memoryAfter, sizeof memoryAfter);
  std::printf("handles before: %s\nhandles after %d cycles: %s\nprivate bytes %+ld KiB\n",
              Describe(before).c_str(), kCycles, Describe(after).c_str(),
              long(memoryAfter.PagefileUsage - memoryBefore.PagefileUsage) / 1024);
  // A leak per cycle shows as a hundred; the system may open a handle of its own once.
  int grown = 0;
  for (const auto& [kind, count] : after) {
    const auto was = before.find(kind);
    grown += count - (was == before.end() ? 0 : was->second);
  }
  EXPECT_LT(grown, 5) << "handles left by " << kCycles << " cycles";
  // What the system keeps per load (PATH grows by the folder each time) is well under a KiB;
  // the runtime's reserves and per-thread state were tens of KiB per cycle.
  EXPECT_LT(long(memoryAfter.PagefileUsage) - long(memoryBefore.PagefileUsage), 1024L * 1024);
}

}  // namespace
