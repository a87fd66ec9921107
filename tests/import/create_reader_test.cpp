// CreateReader on the import descriptor: which files it accepts, what a refusal reports,
// and the reference a reader holds on the descriptor while it lives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "tests/import/fixtures.h"

using namespace quarn;
using namespace import_test;

namespace {

using host::QueryRef;

// A system failure and an import refusal are reported in separate fields of the status: here the
// system error is 2 and the error code stays 0.
TEST(CreateReader, RefusesAMissingFileWithItsSystemError) {
  Created c = Create(ScratchPath("does-not-exist.m4a"));
  EXPECT_FALSE(c.ok);
  EXPECT_FALSE(c.reader);
  ASSERT_TRUE(c.status);
  EXPECT_EQ(c.status->GetSystemError(), 2u);  // file not found
  EXPECT_EQ(c.status->GetErrorCode(), 0u);
}

// These files are turned down with no status object at all, so a caller must not read a reason
// from the status just because creation failed.
TEST(CreateReader, RefusesFilesTheProbeRejectsWithoutAStatus) {
  for (const char* fixture :
       {"text.txt", "video_only.mp4", "two_sound_tracks.mp4", "two_sound_tracks_ids_swapped.mp4",
        "rate_index13.m4a", "channel_config0.m4a"}) {
    SCOPED_TRACE(fixture);
    Created c = Create(Fixture(fixture));
    EXPECT_FALSE(c.ok);
    EXPECT_FALSE(c.reader);
    EXPECT_FALSE(c.status);
  }
}

// A file with a sound track that cannot be imported says why: a protected entry, another
// codec's entry (whatever esds it holds), tables that do not fit the file.
TEST(CreateReader, RefusesTracksItCannotImportWithTheReason) {
  const std::vector<uint8_t> lc44 = ReadBytes(Fixture("lc44.m4a"));
  // Only the last byte is dropped: the index at the front is still whole, but the media it lists
  // now runs one byte past the end of the file.
  WriteBytes(ScratchPath("cut_short.m4a"), {lc44.begin(), lc44.end() - 1});
  struct Case {
    std::string path;
    uint32_t code;
  };
  for (const Case& c :
       {Case{Fixture("entry_enca.m4a"), kErrorProtectedFile},
        Case{Fixture("entry_drms.m4a"), kErrorProtectedFile}, Case{Fixture("entry_alac.m4a"), kErrorNotAac},
        Case{Fixture("entry_ac-3.m4a"), kErrorNotAac}, Case{ScratchPath("cut_short.m4a"), kErrorDamagedFile},
        Case{Fixture("stts_delta_2p31.m4a"), kErrorDamagedFile},
        Case{Fixture("stsz_count_plus1.m4a"), kErrorDamagedFile}}) {
    SCOPED_TRACE(c.path);
    Created created = Create(c.path);
    EXPECT_FALSE(created.ok);
    ASSERT_TRUE(created.status);
    EXPECT_EQ(created.status->GetErrorCode(), c.code);
    EXPECT_EQ(created.status->GetSystemError(), 0u);
  }
}

TEST(CreateReader, WithoutAnOutPointerMakesNothing) {
  // Starts as null so that the check after the call shows that no status was handed out, which the
  // caller would have to release.
  IStatus* status = nullptr;
  EXPECT_FALSE(Factory()->CreateReader(Fixture("lc44.m4a").c_str(), nullptr, 0, 0, &status));
  EXPECT_EQ(status, nullptr);
  EXPECT_EQ(ReadyToFinish(), 1);
}

TEST(CreateReader, AReaderHoldsTheDescriptorAndKeepsThePlugInLoaded) {
  EXPECT_EQ(ReadyToFinish(), 1);
  // AddRef returns the count after adding, so one less is the count before the call; the Release
  // that follows gives this probe's reference back.
  const uint32_t before = Importer()->AddRef() - 1;
  Importer()->Release();
  {
    // The inner scope ends the reader's life at its closing brace, before the counts are compared
    // again.
    Created c = Create(Fixture("lc44.m4a"));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(Importer()->AddRef() - 1, before + 1);
    Importer()->Release();
    EXPECT_EQ(ReadyToFinish(), 0);
    // The host's reference is the only one on the reader.
    EXPECT_EQ(c.reader->AddRef(), 2u);
    // Gives back the reference just probed; the one left belongs to c, and releasing that too
    // would leave c with a dead pointer.
    EXPECT_EQ(c.reader->Release(), 1u);
  }
  EXPECT_EQ(Importer()->AddRef() - 1, before);
  Importer()->Release();
  EXPECT_EQ(ReadyToFinish(), 1);
}

TEST(CreateReader, TakesTheSoundTrackAfterAVideoTrack) {
  Created c = Create(Fixture("video_first.mp4"));
  ASSERT_TRUE(c.ok);
  auto pcm = QueryRef<IPcmSource>(c.reader.get());
  PcmFormat f{};
  pcm->GetFormat(&f);
  EXPECT_EQ(f.sampleRate, 44100u);
  EXPECT_EQ(f.channels, 2u);
}

TEST(CreateReader, ReportsTheSbrRateWhenTheConfigurationSignalsIt) {
  struct Case {
    const char* fixture;
    uint32_t rate;
  };
  // The last case is the contrast: without the signal 22050 stays 22050, so doubling the rate of
  // every file would fail here.
  for (const Case& c :
       {Case{"sbr_signalled22.m4a", 44100}, Case{"he_sbr44.m4a", 44100}, Case{"lc22.m4a", 22050}}) {
    SCOPED_TRACE(c.fixture);
    Created created = Create(Fixture(c.fixture));
    ASSERT_TRUE(created.ok);
    auto pcm = QueryRef<IPcmSource>(created.reader.get());
    PcmFormat f{};
    pcm->GetFormat(&f);
    EXPECT_EQ(f.sampleRate, c.rate);
    EXPECT_EQ(f.channels, 2u);
  }
}

TEST(CreateReader, AcceptsATrackTheDecoderRefusesWhichOpenThenRejects) {
  Created c = Create(Fixture("ssr_config.m4a"));
  ASSERT_TRUE(c.ok);
  auto session = QueryRef<IStreamSession>(c.reader.get());
  // A non-null marker that is never dereferenced: if it began as null, an Open that left the
  // pointer untouched would look the same as one that cleared it.
  IStatus* status = reinterpret_cast<IStatus*>(uintptr_t(1));
  EXPECT_FALSE(session->Open(&status));
  EXPECT_EQ(status, nullptr);
  EXPECT_FALSE(session->IsOpen());
  // After the failed Open there is no session to end, so Close returns false too, here without a
  // place for a status.
  EXPECT_FALSE(session->Close(nullptr));
}

}  // namespace
