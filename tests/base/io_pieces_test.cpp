// Transfers in pieces of at most a gigabyte: the pieces asked for, short moves and a
// failure on the way.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/io_pieces.h"

namespace {

constexpr size_t GiB = size_t(1) << 30;

TEST(MoveInPieces, AsksForAGigabyteAtMostAndGoesOnAfterShortMoves) {
  struct Case {
    size_t count;
    uint32_t most;  // the step moves at most this much of each piece
    size_t failAt;  // the step fails at this offset
    bool moved;
    std::vector<std::pair<size_t, uint32_t>> asked;  // offset and piece of every call
  } cases[] = {
      {0, ~0u, ~size_t(0), true, {}},
      {5, ~0u, ~size_t(0), true, {{0, 5}}},
      {2 * GiB + GiB / 2, ~0u, ~size_t(0), true, {{0, GiB}, {GiB, GiB}, {2 * GiB, GiB / 2}}},
      {10, 4, ~size_t(0), true, {{0, 10}, {4, 6}, {8, 2}}},
      {10, 4, 8, false, {{0, 10}, {4, 6}, {8, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<size_t, uint32_t>> asked;
    const bool moved = MoveInPieces(c.count, [&](size_t at, uint32_t piece) -> uint32_t {
      asked.emplace_back(at, piece);
      return at == c.failAt ? 0 : piece < c.most ? piece : c.most;
    });
    EXPECT_EQ(moved, c.moved) << c.count;
    EXPECT_EQ(asked, c.asked) << c.count;
  }
}

}  // namespace
