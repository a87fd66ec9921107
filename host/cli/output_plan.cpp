#include "host/cli/output_plan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "host/session/status_text.h"
#include "mp4/mp4.h"
#include "platform/files.h"
#include "platform/last_error.h"

namespace host {
namespace fs = std::filesystem;
namespace {

// One spelling per file for comparing outputs: absolute, with dots and links resolved as far
// as the path exists.
std::string Normal(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(platform::FileSystemPath(path), ec), ec);
  return ec ? path : platform::PathText(p);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(platform::FileSystemPath(a), platform::FileSystemPath(b), ec) && !ec) return true;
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

// A path put together here, in the form the system takes at its length.
fs::path SystemPath(const fs::path& path) { return platform::FileSystemPath(platform::PathText(path)); }

fs::path LockPath(const fs::path& folder) {
  return SystemPath(folder / (folder.filename().native() + fs::path(".lock").native()));
}
// Present once a commit has begun: its files are to take their names, not to be removed.
fs::path CommitMarkPath(const fs::path& folder) {
  return SystemPath(folder / (folder.filename().native() + fs::path(".commit").native()));
}

// The names in a folder. The file-system library's iterators read the wrong folder past
// MAX_PATH on Windows, which for a removal would be fatal.
std::vector<std::string> Entries(const fs::path& folder) {
  return platform::FolderEntries(platform::PathText(folder).c_str()).value_or(std::vector<std::string>{});
}

// The files a folder holds for the folder beside it: all but the lock and the commit mark.
std::vector<fs::path> StagedFiles(const fs::path& folder) {
  const fs::path lockName = LockPath(folder).filename(), markName = CommitMarkPath(folder).filename();
  std::vector<fs::path> files;
  for (const std::string& name : Entries(folder)) {
    const fs::path entry = platform::FileSystemPath(name);
    if (entry != lockName && entry != markName) files.push_back(SystemPath(folder / entry));
  }
  return files;
}

// Removes a temporary folder whose lock is held here: its files, the mark, the lock, the
// folder. What else is in it (a folder nobody made there) stays, and the folder with it.
void RemoveHeldFolder(const fs::path& folder, std::unique_ptr<OwnerLock> lock) {
  for (const fs::path& f : StagedFiles(folder)) platform::DeleteFile(platform::PathText(f).c_str());
  platform::DeleteFile(platform::PathText(CommitMarkPath(folder)).c_str());
  lock.reset();
  platform::RemoveFolder(platform::PathText(folder).c_str());
}

// The rest of a commit that a killed run began: its files that have not moved yet.
void FinishCommit(const fs::path& folder) {
  const fs::path parent = folder.parent_path();
  for (const fs::path& f : StagedFiles(folder)) {
    const std::string from = platform::PathText(f),
                      to = platform::PathText(SystemPath(parent / f.filename()));
    if (platform::CopyPermissions(to.c_str(), from.c_str()))
      platform::MoveFileReplacing(from.c_str(), to.c_str());
  }
}

// What killed runs left beside an output: only folders of our own pattern (not links to
// folders) whose owner lock nobody holds. A folder without a lock is not known to be dead.
void RemoveLeftovers(const fs::path& parent) {
  // Lock files of exports killed while they held them.
  platform::OutputLock::RemoveUnheld(platform::PathText(parent).c_str());
  for (const std::string& name : Entries(parent)) {
    if (!IsTemporaryFolderName(name)) continue;
    const fs::path folder = SystemPath(parent / platform::FileSystemPath(name));
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
    auto lock = OwnerLock::TakeOver(platform::PathText(LockPath(folder)));
    if (!lock) continue;
    if (fs::exists(fs::symlink_status(CommitMarkPath(folder), ec))) FinishCommit(folder);
    RemoveHeldFolder(folder, std::move(lock));
  }
}

// Why the system cannot take `output` with what writing it adds: the temporary folder beside
// it (the prefix, eight digits, a separator) and the plug-in's temporary name beside the file.
// Empty when it can. Counted in the system's units: UTF-16 on Windows, bytes on Linux.
std::string LengthProblem(const std::string& output) {
  const size_t folderExtra = sizeof kFolderPrefix - 1 + 8 + 1;
  const fs::path path = platform::FileSystemPath(output);
  const size_t name = path.filename().native().size();
  const size_t nameLimit = platform::kPathNameLimit - platform::kTemporaryNameExtra;
  if (name > nameLimit)
    return "its name is " + std::to_string(name) + " characters, more than the " + std::to_string(nameLimit) +
           " an output's name can have (the system takes " + std::to_string(platform::kPathNameLimit) +
           ", the temporary name made beside it adds " + std::to_string(platform::kTemporaryNameExtra) + ")";
  std::error_code ec;
  const size_t whole = platform::PathText(fs::absolute(path, ec)).size();
  const size_t limit = platform::kPathLimit - folderExtra - platform::kTemporaryNameExtra;
  if (whole > limit)
    return "the path is " + std::to_string(whole) + " characters, more than the " + std::to_string(limit) +
           " an output's path can have (the system takes " + std::to_string(platform::kPathLimit) +
           ", the temporary folder and name add " +
           std::to_string(folderExtra + platform::kTemporaryNameExtra) + ")";
  return {};
}

// Why --mux-video cannot add to the file at `path`; empty when it can. A video is added to
// only when the plug-in understands all of it, and a second AAC track only when asked for.
std::string RefusalToAdd(const std::string& path, bool addTrack) {
  auto reader = mp4::Reader::Open(path);
  std::string why;
  if (!reader.ok()) why = reader.error().what;
  else if (reader->TrackCount(mp4::FourCC("vide")) == 0) why = "it holds no video track";
  else if (auto whole = mp4::Writer::CheckModifiable(path); !whole.ok()) why = whole.error().what;
  if (!why.empty()) return path + ": not an MP4 video the plug-in can add audio to (" + why + ")";
  if (addTrack) return "";
  for (size_t i = 0; i < reader->TrackCount(); ++i) {
    const mp4::TrackInfo& t = reader->Track(i);
    if (t.type == mp4::FourCC("soun") && mp4::IsAacObjectType(t.objectType))
      return path + " already holds AAC audio in track " + std::to_string(t.id) +
             " (--add-track adds another)";
  }
  return "";
}

}  // namespace

std::string BaseName(const std::string& path) {
  // The system's separators: "C:\\music\\a.wav" is "a" on Windows.
  return platform::PathText(platform::FileSystemPath(path).stem());
}

int PlanOutputs(const std::vector<std::string>& inputs, const std::string& output, const std::string& outDir,
                const OutputPolicy& policy, std::vector<PlannedOutput>* plan) {
  plan->clear();
  // Standard input has no name of its own: "stdin" in OUTDIR.
  for (const std::string& in : inputs)
    plan->push_back(
        {in, output.empty()
                 ? platform::PathText(platform::FileSystemPath(outDir) /
                                      platform::FileSystemPath((in == "-" ? "stdin" : BaseName(in)) + ".mp4"))
                 : output});

  for (const PlannedOutput& p : *plan) {
    if (p.output == "-") continue;
    if (const std::string problem = LengthProblem(p.output); !problem.empty()) {
      std::fprintf(stderr, "quarn-host: %s: %s; nothing written\n", p.output.c_str(), problem.c_str());
      return 1;
    }
  }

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
    const fs::path output = platform::FileSystemPath(p.output);
    const fs::file_status status = fs::symlink_status(output, ec);
    if (!fs::exists(status)) continue;
    const fs::file_status target = fs::status(output, ec);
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
    // The video is never replaced: -y does not apply to it.
    if (policy.addToVideo) {
      if (const std::string refusal = RefusalToAdd(p.output, policy.addTrack); !refusal.empty()) {
        std::fprintf(stderr, "quarn-host: %s; nothing encoded\n", refusal.c_str());
        return 1;
      }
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
  fs::create_directories(platform::FileSystemPath(folder), ec);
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
  // Held before the leftovers go: a folder whose commit to this output a killed run began is
  // finished under it, not beside a live export.
  if (!(outputLock_ = platform::OutputLock::Take(output.c_str()))) {
    if (error)
      *error = platform::GetLastError() == platform::kErrorSharingViolation ? InUseText() : LastErrorText();
    return false;
  }
  const fs::path target = platform::FileSystemPath(output);
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  RemoveLeftovers(parent);
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%08x", kFolderPrefix, static_cast<unsigned>(random()));
    const fs::path folder = SystemPath(parent / name);
    if (LockPath(folder).filename() == target.filename() ||
        CommitMarkPath(folder).filename() == target.filename())
      continue;
    std::error_code ec;
    if (fs::create_directory(folder, ec)) {
      lock_ = OwnerLock::Create(platform::PathText(LockPath(folder)));
      if (!lock_) {
        fs::remove(folder, ec);
        continue;
      }
      folder_ = platform::PathText(folder);
      path_ = platform::PathText(folder / target.filename());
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
  const fs::path folder = platform::FileSystemPath(folder_);
  const fs::path parent = folder.parent_path();
  std::error_code ec;
  // The output itself last: when it has its name, everything else is in place.
  std::vector<fs::path> files = StagedFiles(folder);
  std::stable_partition(files.begin(), files.end(),
                        [&](const fs::path& f) { return platform::PathText(f) != path_; });
  for (const fs::path& f : files) {
    const fs::path target = SystemPath(parent / f.filename());
    if (platform::PathText(f) != path_ && !replace && fs::exists(fs::symlink_status(target, ec))) {
      if (error) *error = platform::PathText(target) + " exists (-y replaces it)";
      return false;
    }
  }
  // From the mark on, a run killed halfway has its moves finished by the next one.
  if (files.size() > 1) {
    auto mark = platform::File::CreateOrTruncate(platform::PathText(CommitMarkPath(folder)).c_str());
    if (!mark || !mark->Sync() || !mark->Close()) {
      if (error) *error = LastErrorText();
      return false;
    }
  }
  for (const fs::path& f : files) {
    // A replaced file's permissions stay, as they do for the plug-in's own replacements.
    const std::string from = platform::PathText(f),
                      to = platform::PathText(SystemPath(parent / f.filename()));
    if (!platform::CopyPermissions(to.c_str(), from.c_str()) ||
        !platform::MoveFileReplacing(from.c_str(), to.c_str())) {
      if (error) *error = to + ": " + LastErrorText();
      return false;
    }
  }
  RemoveHeldFolder(folder, std::move(lock_));
  folder_.clear();
  outputLock_.reset();
  return true;
}

StagedOutput::~StagedOutput() {
  if (!folder_.empty()) RemoveHeldFolder(platform::FileSystemPath(folder_), std::move(lock_));
}

}  // namespace host
