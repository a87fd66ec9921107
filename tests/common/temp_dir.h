// A fresh temporary folder for a test, removed with everything in it when it goes.
#pragma once

#include <filesystem>
#include <string>

namespace mp4_test {

/// A fresh folder, removed with its contents at destruction (kept when MP4TEST_KEEP is set, for
/// looking at the files of a failing test). On Linux it lies in the system's temporary folder.
/// Under Wine the place depends on who must reach the files:
/// - `kShared` (the default): on drive Z: below QUARN_TEST_TMP, named "Z:/...", so that the
///   oracles, which are Linux programs, find the same files (their commands name them "/...").
/// - `kSystem`: in the system's own temporary folder, named as the system names it (a drive
///   letter and backslashes), for the tests of what the system does with its paths.
class TempDir {
 public:
  enum class Place { kShared, kSystem };

  explicit TempDir(Place place = Place::kShared);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// `name` in the folder, joined by the place's separator.
  std::string Path(const std::string& name) const { return dir_ + separator_ + name; }
  std::string operator/(const std::string& name) const { return Path(name); }
  std::filesystem::path path() const { return dir_; }

 private:
  std::string dir_;
  char separator_ = '/';
};

}  // namespace mp4_test
