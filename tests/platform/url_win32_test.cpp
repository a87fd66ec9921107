// The output-path check through the system's URL functions: drive letters and UNC names are
// paths here, and a file URL gives the system's form of its path.
#include <gtest/gtest.h>

#include "platform/url.h"

namespace platform {
namespace {

TEST(UrlWin32, LocalFileCheckOfOutputPaths) {
  struct Case {
    const char* text;
    bool local;
    const char* path;  // what LocalFilePath gives when local
  };
  const Case cases[] = {
      {"C:\\music\\x.mp4", true, "C:\\music\\x.mp4"},
      {"c:/music/x.mp4", true, "c:/music/x.mp4"},  // kept exactly as given
      {"out.mp4", true, "out.mp4"},
      {"\\\\server\\share\\x.mp4", true, "\\\\server\\share\\x.mp4"},
      {"file:///C:/tmp/my%20song.mp4", true, "C:\\tmp\\my song.mp4"},
      {"FILE://localhost/C:/tmp/x.mp4", true, "C:\\tmp\\x.mp4"},
      {"file://server/share/x.mp4", false, nullptr},  // another machine's file
      {"http://example.com/x.mp4", false, nullptr},
      {"ftp://x/y", false, nullptr},
      {"mailto:someone", false, nullptr},
      {"", false, nullptr},
      {"   ", false, nullptr},
      {"line\nbreak.mp4", false, nullptr},
      {nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    EXPECT_EQ(IsLocalFilePath(c.text), c.local);
    const auto path = LocalFilePath(c.text);
    if (c.local) EXPECT_EQ(path, c.path);
    else EXPECT_EQ(path, std::nullopt);
  }
}

TEST(UrlWin32, SchemesAndHostsAreSplit) {
  const auto url = ParseUrl("http://Example.COM:8080/a/./b/../c.mp4");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->path, "/a/c.mp4");
}

}  // namespace
}  // namespace platform
