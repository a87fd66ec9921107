// Streams share no state: two streams encoding in two threads at once give exactly what each
// gives alone. Built with ThreadSanitizer, which reports any access the two share unguarded.
#include <gtest/gtest.h>

#include <thread>

#include "bench/aacenc_bench.h"
#include "bench/signals.h"

namespace quarn::aacenc_test {
namespace {

TEST(AacEncThreads, TwoStreamsInTwoThreadsEncodeIndependently) {
  const signals::Pcm music = signals::MusicLike(44100, 3);
  const signals::Pcm speech = signals::SpeechLike(48000, 3);
  aacenc_bench::EncodeOptions lc;
  aacenc_bench::EncodeOptions he;
  he.profile = kAacEncProfileHe;
  he.vbrMode = 4;
  const auto musicAlone = aacenc_bench::EncodeSignal(music, lc);
  const auto speechAlone = aacenc_bench::EncodeSignal(speech, he);
  ASSERT_TRUE(musicAlone.opened && speechAlone.opened);

  aacenc_bench::Encoded musicTogether, speechTogether;
  std::thread a([&] { musicTogether = aacenc_bench::EncodeSignal(music, lc); });
  std::thread b([&] { speechTogether = aacenc_bench::EncodeSignal(speech, he); });
  a.join();
  b.join();
  EXPECT_EQ(musicTogether.accessUnits, musicAlone.accessUnits);
  EXPECT_EQ(speechTogether.accessUnits, speechAlone.accessUnits);
}

}  // namespace
}  // namespace quarn::aacenc_test
