// Where the plug-in finds its encoder library: it is bound when an export starts, from the
// registry's shared folder or beside the plug-in, so a plug-in folder without it still imports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/oracle_tools.h"

namespace fs = std::filesystem;
using mp4_test::Quote;

namespace {

const fs::path kBuild = QUARN_BUILD_DIR;

TEST(EncoderLibrary, FoundInTheSharedFolderOrBesideElseExportFailsAndImportWorks) {
  mp4_test::TempDir dir;
  const std::string wav = dir / "in.wav", aac = dir / "in.m4a";
  mp4_test::MustRun("ffmpeg -nostdin -v error -f lavfi -i sine=f=440:d=1 -ac 2 -ar 44100 " + Quote(wav));
  mp4_test::MakeAacFile(aac, 1, 44100, 2);
  const std::string library = "libaacenc32.so";
  struct Case {
    const char* name;
    bool beside, shared;
  };
  const Case cases[] = {{"beside the plug-in", true, false},
                        {"only in the registry's shared folder", false, true},
                        {"nowhere", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A program folder of its own: the host, the plug-in and the platform library, which the
    // system's search for a bare name (its run path) would look in as well.
    const fs::path plugins = dir.path() / c.name, shared = dir.path() / (std::string(c.name) + " shared");
    const fs::path registry = dir.path() / (std::string(c.name) + " registry");
    fs::create_directories(plugins);
    fs::create_directories(shared);
    fs::create_directories(registry);
    for (const char* file : {"quarn-host", "aac.so", "libquarn-platform.so"})
      fs::copy_file(kBuild / file, plugins / file);
    if (c.beside) fs::copy_file(kBuild / library, plugins / library);
    if (c.shared) fs::copy_file(kBuild / library, shared / library);
    std::ofstream(registry / "system.reg") << "Windows Registry Editor Version 5.00\n\n"
                                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantor\\Shared]\n"
                                              "\"Lib\"=\""
                                           << shared.string() << "\"\n";
    const std::string host = "env -u QUARN_PLUGIN -u LD_LIBRARY_PATH QUARN_UI=headless QUARN_REGISTRY_DIR=" +
                             Quote(registry.string()) + " " + Quote((plugins / "quarn-host").string()) + " ";
    const std::string out = (plugins / "out.mp4").string();
    const auto encode = mp4_test::Run(host + "encode " + Quote(wav) + " -o " + Quote(out) + " </dev/null");
    if (c.beside || c.shared) {
      EXPECT_EQ(encode.status, 0) << encode.output;
      EXPECT_TRUE(fs::exists(out));
      // The tool tag carries the version of the library the export ran in.
      EXPECT_NE(mp4_test::ProbeTags(out)["encoder"].find("Quarn AAC Codec 1."), std::string::npos);
    } else {
      EXPECT_EQ(encode.status, 1) << encode.output;
      EXPECT_NE(encode.output.find("the encoder library libaacenc32.so cannot be loaded: system error 126"),
                std::string::npos)
          << encode.output;
      EXPECT_FALSE(fs::exists(out));
    }
    const std::string decoded = (plugins / "decoded.wav").string();
    const auto decode = mp4_test::Run(host + "decode " + Quote(aac) + " " + Quote(decoded) + " </dev/null");
    EXPECT_EQ(decode.status, 0) << decode.output;
    EXPECT_TRUE(fs::exists(decoded));
  }
}

}  // namespace
