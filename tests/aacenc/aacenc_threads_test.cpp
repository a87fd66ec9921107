// Streams share no state: two streams encoding in two threads at once give exactly what each
// gives alone. Built with ThreadSanitizer, which reports any access the two share unguarded.
#include <gtest/gtest.h>

#include <thread>

#include "tests/common/encoder_drive.h"
#include "tests/common/signals.h"

namespace quarn::aacenc_test {
namespace {

TEST(AacEncThreads, TwoStreamsInTwoThreadsEncodeIndependently) {
  const signals::Pcm music = signals::MusicLike(44100, 3);
  const signals::Pcm speech = signals::SpeechLike(48000, 3);
  encoder_drive::EncodeOptions lc;
  encoder_drive::EncodeOptions he;
  he.profile = kAacEncProfileHe;
  he.vbrMode = 4;
  const auto musicAlone = encoder_drive::EncodeSignal(music, lc);
  const auto speechAlone = encoder_drive::EncodeSignal(speech, he);
  ASSERT_TRUE(musicAlone.opened && speechAlone.opened);

  encoder_drive::Encoded musicTogether, speechTogether;
  std::thread a([&] { musicTogether = encoder_drive::EncodeSignal(music, lc); });
  std::thread b([&] { speechTogether = encoder_drive::EncodeSignal(speech, he); });
  a.join();
  b.join();
  EXPECT_EQ(musicTogether.accessUnits, musicAlone.accessUnits);
  EXPECT_EQ(speechTogether.accessUnits, speechAlone.accessUnits);
}

}  // namespace
}  // namespace quarn::aacenc_test
