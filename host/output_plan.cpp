#include "host/output_plan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "host/status_text.h"
#include "mp4/reader.h"
#include "platform/files.h"
#include "platform/last_error.h"

namespace host {
namespace fs = std::filesystem;
namespace {

// One spelling per file for comparing outputs: absolute, with dots and links resolved as far
// as the path exists.
std::string Normal(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : p.string();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  return Normal(a) == Normal(b);
}

// The temporary folders: ".quarn-" and eight hexadecimal digits, each with its owner lock
// inside, named after the folder (an output of that name takes another folder).
constexpr char kFolderPrefix[] = ".quarn-";

bool IsTemporaryFolderName(const std::string& name) {
  const size_t prefix = sizeof kFolderPrefix - 1;
  return name.size() == prefix + 8 && name.compare(0, prefix, kFolderPrefix) == 0 &&
         name.find_first_not_of("0123456789abcdef", prefix) == std::string::npos;
}

fs::path LockPath(const fs::path& folder) { return folder / (folder.filename().string() + ".lock"); }

// Removes a temporary folder whose lock is held here: its files, the lock, the folder.
void RemoveHeldFolder(const fs::path& folder, std::unique_ptr<OwnerLock> lock) {
  std::error_code ec;
  const fs::path lockPath = LockPath(folder);
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path() != lockPath) entries.push_back(it->path());
  for (const fs::path& entry : entries) fs::remove_all(entry, ec);
  lock.reset();
  fs::remove(folder, ec);
}

// What killed runs left beside an output: only folders of our own pattern (not links to
// folders) whose owner lock nobody holds. A folder without a lock is not known to be dead.
void RemoveLeftovers(const fs::path& parent) {
  std::error_code ec;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statusError;
    if (IsTemporaryFolderName(it->path().filename().string()) && it->is_directory(statusError) &&
        !it->is_symlink(statusError))
      folders.push_back(it->path());
  }
  for (const fs::path& folder : folders)
    if (auto lock = OwnerLock::TakeOver(LockPath(folder).string())) RemoveHeldFolder(folder, std::move(lock));
}

bool IsVideoFile(const std::string& path) {
  auto reader = mp4::Reader::Open(path);
  return reader.ok() && reader->TrackCount(mp4::FourCC("vide")) > 0;
}

}  // namespace

std::string BaseName(const std::string& path) {
  // The system's separators: "C:\\music\\a.wav" is "a" on Windows.
  return fs::path(path).stem().string();
}

int PlanOutputs(const std::vector<std::string>& inputs, const std::string& output, const std::string& outDir,
                const OutputPolicy& policy, std::vector<PlannedOutput>* plan) {
  plan->clear();
  // Standard input has no name of its own: "stdin" in OUTDIR.
  for (const std::string& in : inputs)
    plan->push_back({in, output.empty()
                             ? (fs::path(outDir) / ((in == "-" ? "stdin" : BaseName(in)) + ".mp4")).string()
                             : output});

  std::map<std::string, const PlannedOutput*> byOutput;
  for (const PlannedOutput& p : *plan) {
    auto [it, fresh] = byOutput.emplace(Normal(p.output), &p);
    if (!fresh) {
      std::fprintf(stderr, "quarn-host: %s and %s would both write %s; nothing encoded\n",
                   it->second->input.c_str(), p.input.c_str(), p.output.c_str());
      return 2;
    }
    for (const std::string& in : inputs) {
      if (in != "-" && SameFile(p.output, in)) {
        std::fprintf(stderr, "quarn-host: %s: the output is the input %s; nothing encoded\n",
                     p.output.c_str(), in.c_str());
        return 2;
      }
    }
  }

  for (PlannedOutput& p : *plan) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(p.output, ec);
    if (!fs::exists(status)) continue;
    const fs::file_status target = fs::status(p.output, ec);
    if (fs::is_directory(target)) {
      std::fprintf(stderr, "quarn-host: %s: is a folder; nothing encoded\n", p.output.c_str());
      return 1;
    }
    // A device or a pipe is written as it is: there is no file to replace (and renaming over
    // a device node would remove it).
    if (fs::exists(target) && !fs::is_regular_file(target)) {
      p.inPlace = true;
      continue;
    }
    if (policy.addToVideo && IsVideoFile(p.output)) {
      p.inPlace = true;
    } else if (policy.skipExisting) {
      p.skip = true;
    } else if (!policy.replace) {
      std::fprintf(stderr, "quarn-host: %s exists (-y replaces it, -n skips it); nothing encoded\n",
                   p.output.c_str());
      return 1;
    }
  }
  return 0;
}

bool MakeFolders(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec) return true;
  std::fprintf(stderr, "quarn-host: %s: %s\n", folder.c_str(), ErrorCodeText(ec).c_str());
  return false;
}

bool StagedOutput::Begin(const std::string& output, bool inPlace, std::string* error) {
  output_ = output;
  if (inPlace) {
    path_ = output;
    return true;
  }
  const fs::path target(output);
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  RemoveLeftovers(parent);
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%08x", kFolderPrefix, static_cast<unsigned>(random()));
    const fs::path folder = parent / name;
    if (LockPath(folder).filename() == target.filename()) continue;
    std::error_code ec;
    if (fs::create_directory(folder, ec)) {
      lock_ = OwnerLock::Create(LockPath(folder).string());
      if (!lock_) {
        fs::remove(folder, ec);
        continue;
      }
      folder_ = folder.string();
      path_ = (folder / target.filename()).string();
      return true;
    }
    if (ec) {
      // Making a folder, "no such entry" is the folder it goes in.
      if (error)
        *error = ec == std::errc::no_such_file_or_directory ? SystemErrorText(platform::kErrorPathNotFound)
                                                            : ErrorCodeText(ec);
      return false;
    }
  }
  if (error) *error = "no temporary name is free beside it";
  return false;
}

bool StagedOutput::Commit(bool replace, std::string* error) {
  if (folder_.empty()) return true;
  const fs::path parent = fs::path(folder_).parent_path();
  std::error_code ec;
  // The output itself last: when it has its name, everything else is in place.
  std::vector<fs::path> files;
  const fs::path lockPath = LockPath(folder_);
  for (const auto& entry : fs::directory_iterator(folder_, ec))
    if (entry.path() != lockPath) files.push_back(entry.path());
  std::stable_partition(files.begin(), files.end(), [&](const fs::path& f) { return f.string() != path_; });
  for (const fs::path& f : files) {
    const fs::path target = parent / f.filename();
    if (f.string() != path_ && !replace && fs::exists(fs::symlink_status(target, ec))) {
      if (error) *error = target.string() + " exists (-y replaces it)";
      return false;
    }
    // A replaced file's permissions stay, as they do for the plug-in's own replacements.
    if (!platform::CopyPermissions(target.string().c_str(), f.string().c_str()) ||
        !platform::MoveFileReplacing(f.string().c_str(), target.string().c_str())) {
      if (error) *error = target.string() + ": " + LastErrorText();
      return false;
    }
  }
  RemoveHeldFolder(folder_, std::move(lock_));
  folder_.clear();
  return true;
}

StagedOutput::~StagedOutput() {
  if (!folder_.empty()) RemoveHeldFolder(folder_, std::move(lock_));
}

}  // namespace host
