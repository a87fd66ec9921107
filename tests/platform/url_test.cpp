/*
 * Checks how output paths are told apart from URLs, and how a URL is cut into scheme, host and
 * path. The first table puts the same text to IsLocalFilePath and LocalFilePath, which have to
 * agree; the second compares the parts from ParseUrl. LocalFilePath gives an ordinary path back
 * unchanged, while in a file URL it decodes escapes and resolves dot segments.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Url, LocalFileCheckOfOutputPaths) {
  struct Case {
    const char* text;
    bool local;
    const char* path;  // what LocalFilePath gives when local
  };
  // A colon reads as the end of a scheme only before the first slash: a:b/c.mp4 is refused, while
  // ./a:b/c.mp4 is a path.
  const Case cases[] = {
      {"/home/user/out.mp4", true, "/home/user/out.mp4"},
      {"out.mp4", true, "out.mp4"},
      {"./a:b/c.mp4", true, "./a:b/c.mp4"},
      {"../music/100%.mp4", true, "../music/100%.mp4"},  // no escapes in an ordinary path
      {"/tmp//twice.mp4", true, "/tmp//twice.mp4"},      // kept exactly as given
      {"file:///tmp/my%20song.mp4", true, "/tmp/my song.mp4"},
      {"FILE://localhost/tmp/x.mp4", true, "/tmp/x.mp4"},
      {"file:/tmp/x/../y.mp4", true, "/tmp/y.mp4"},
      {"file://server/share/x.mp4", false, nullptr},  // another machine's file
      {"file://", false, nullptr},
      {"file:relative.mp4", false, nullptr},
      {"file:///tmp/bad%zz.mp4", false, nullptr},
      {"file:///tmp/nul%00.mp4", false, nullptr},
      {"http://example.com/x.mp4", false, nullptr},
      {"ftp://x/y", false, nullptr},
      {"smb://server/share/x.mp4", false, nullptr},
      {"rtsp://server:554/x", false, nullptr},
      {"mailto:someone", false, nullptr},
      {"C:\\music\\x.mp4", false, nullptr},  // a drive letter reads as a scheme here
      {"a:b/c.mp4", false, nullptr},
      {"http//example.com/x.mp4", false, nullptr},
      {"::", false, nullptr},
      {":x", false, nullptr},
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

TEST(Url, SplitsIntoCanonicalParts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    const char* path;
  };
  // Scheme and host become lower case; user, password and port are dropped. In /a/./b/../c%41 the
  // single dot goes, ".." takes b with it and %41 becomes A, which leaves /a/cA. A plain path gets
  // the scheme file and an empty host.
  const Case cases[] = {
      {"HTTP://User:pw@Example.COM:8080/a/./b/../c%41", "http", "example.com", "/a/cA"},
      {"smb://[fe80::1]/share", "smb", "[fe80::1]", "/share"},
      {"file:///x", "file", "", "/x"},
      {"music/./x.mp4", "file", "", "music/x.mp4"},
      {"mailto:a@b", "mailto", "", "a@b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = ParseUrl(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->path, c.path);
  }
}

}  // namespace
}  // namespace platform
