// The 128-bit products behind time-scale conversions, at the edges where 64 bits overflow.
#include "mp4/wide_math.h"

#include <gtest/gtest.h>

namespace {

using mp4::Wide;

TEST(WideMath, ProductsCarryIntoTheHighHalf) {
  struct Case {
    uint64_t a, b;
    // The high half comes first: 2^32 times 2^32 is 2^64, written {1, 0}.
    Wide want;
  } cases[] = {
      {0, UINT64_MAX, {0, 0}},
      {UINT64_MAX, 1, {0, UINT64_MAX}},
      {1ull << 32, 1ull << 32, {1, 0}},
      {UINT64_MAX, UINT64_MAX, {UINT64_MAX - 1, 1}},
      {0xFFFFFFFFull, 0xFFFFFFFFull, {0, 0xFFFFFFFE00000001ull}},
      {0x123456789ABCDEFull, 90000, {0x18F, 0xFFFFFFFFFFFE8770ull}},
  };
  for (const Case& c : cases) {
    const Wide got = Wide::Product(c.a, c.b);
    EXPECT_EQ(got, c.want) << c.a << " * " << c.b;
    if (c.b != 0) {
      // Dividing by one factor must give back the other exactly, even where the product needs more
      // than 64 bits.
      EXPECT_EQ(got.DividedSaturated(c.b), c.a) << c.a << " * " << c.b;
    }
  }
}

TEST(WideMath, PlusCarries) {
  EXPECT_EQ((Wide{0, UINT64_MAX}.Plus(1)), (Wide{1, 0}));
  EXPECT_EQ((Wide{2, 5}.Plus(7)), (Wide{2, 12}));
}

TEST(WideMath, DivisionRoundsDownAndSaturates) {
  // 48000000 / 44100 is 1088.4, rounded down.
  EXPECT_EQ(Wide::Product(1000, 48000).DividedSaturated(44100), 1088u);
  EXPECT_EQ(Wide::Product(UINT64_MAX, 48000).DividedSaturated(48000), UINT64_MAX);
  EXPECT_EQ(Wide::Product(UINT64_MAX, 44100).DividedSaturated(48000), 16947946117720650546ull);
  // This quotient is larger than 64 bits can hold, so it is capped, not wrapped.
  EXPECT_EQ(Wide::Product(UINT64_MAX, 48000).DividedSaturated(44100), UINT64_MAX);
  EXPECT_EQ((Wide{0, 7}.DividedSaturated(UINT64_MAX)), 0u);
  // With M for UINT64_MAX, this is (M * M - 1) / M, just short of M.
  EXPECT_EQ((Wide{UINT64_MAX - 1, 0}.DividedSaturated(UINT64_MAX)), UINT64_MAX - 1);
}

TEST(WideMath, Ordering) {
  // The larger product has the smaller low half here, so the high half must decide.
  EXPECT_LT(Wide::Product(UINT64_MAX, 2), Wide::Product(UINT64_MAX, 3));
  EXPECT_LT((Wide{0, UINT64_MAX}), (Wide{1, 0}));
  // Both are 24, and equal values are not less.
  EXPECT_FALSE(Wide::Product(6, 4) < Wide::Product(8, 3));
}

}  // namespace
