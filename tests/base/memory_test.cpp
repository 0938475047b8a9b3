#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/resource.h>

#include "base/memory.h"
#include "base/runtime_error.h"

namespace {

TEST(AlignedBlock, AlignedWithRawAddressBeforeIt) {
  for (uint32_t alignment : {1u, 4u, 16u, 64u, 4096u}) {
    for (uint32_t size : {0u, 1u, 8u, 100u, 4097u}) {
      void* block = AllocAligned(size, alignment, BlockFill::Undefined);
      ASSERT_NE(block, nullptr);
      const uintptr_t b = reinterpret_cast<uintptr_t>(block);
      EXPECT_EQ(b % alignment, 0u) << alignment;
      uintptr_t raw;
      // The word just before the block holds the raw allocation's address. It is copied out with
      // memcpy because with an alignment of 1 that slot need not be aligned for a pointer.
      std::memcpy(&raw, reinterpret_cast<char*>(block) - sizeof(void*), sizeof raw);
      // The block starts after the header word and ends inside the raw allocation.
      EXPECT_GT(b, raw + sizeof(void*) - 1);
      EXPECT_LE(b, raw + sizeof(void*) + alignment);
      std::memset(block, 0x5A, size);  // the whole block is writable (ASan checks the end)
      FreeAligned(block);
    }
  }
}

TEST(AlignedBlock, FillValues) {
  struct Case {
    BlockFill fill;
    unsigned char byte;
  };
  for (Case c : {Case{BlockFill::Ones, 0xFF}, Case{BlockFill::Zeros, 0x00}}) {
    auto* block = static_cast<unsigned char*>(AllocAligned16(8, c.fill));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], c.byte) << "fill " << int(c.fill);
    FreeAligned(block);
  }
  FreeAligned(nullptr);  // accepted, does nothing
}

TEST(AlignedBlock, OutOfMemoryReportsAndReturnsNull) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap allows";
#endif
  static std::wstring reported;
  RuntimeErrorHook = [](const wchar_t* text) { reported = text; };
  // Cap the address space so a 4 GiB request cannot be granted by overcommit.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  rlimit capped = old;
  capped.rlim_cur = rlim_t(2) << 30;
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < capped.rlim_cur)
    capped.rlim_cur = old.rlim_max;
  if (setrlimit(RLIMIT_AS, &capped) != 0) GTEST_SKIP() << "cannot cap the address space";
  void* block = AllocAligned(0xFFFFFFF0u, 16, BlockFill::Undefined);
  const std::wstring loud = reported;
  reported.clear();
  // The quiet one leaves what a want of memory means to its caller.
  void* quiet = AllocAlignedQuiet(0xFFFFFFF0u, 16, BlockFill::Undefined);
  setrlimit(RLIMIT_AS, &old);
  RuntimeErrorHook = nullptr;
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(loud, L"Out of memory");
  EXPECT_EQ(quiet, nullptr);
  EXPECT_EQ(reported, L"") << "AllocAlignedQuiet reported";
  FreeAligned(block);
  FreeAligned(quiet);
}

TEST(GrowBuffer, GrowsInWholeChunksAndKeepsContents) {
  void* b = GrowBuffer(nullptr, 10, 4096);
  ASSERT_NE(b, nullptr);
  EXPECT_GE(BufferCapacity(b), 4096u);
  EXPECT_EQ(GrowBuffer(b, 0, 4096), b);     // nothing needed: unchanged
  EXPECT_EQ(GrowBuffer(b, 4000, 4096), b);  // fits: unchanged
  const uint32_t cap = BufferCapacity(b);
  std::memset(b, 'x', cap);
  void* g = GrowBuffer(b, cap + 1, 4096);
  ASSERT_NE(g, nullptr);
  // With a capacity of 4096 the request is 4097, and the bound is (4097 / 4096 + 1) * 4096 = 8192.
  EXPECT_GE(BufferCapacity(g), ((cap + 1) / 4096 + 1) * 4096);
  for (uint32_t i = 0; i < cap; ++i) ASSERT_EQ(static_cast<char*>(g)[i], 'x') << i;
  FreeBuffer(g);
}

TEST(GrowBuffer, FailureKeepsTheOldBuffer) {
  void* b = GrowBuffer(nullptr, 100, 4096);
  ASSERT_NE(b, nullptr);
  // Nine bytes take in the terminating null, which the string comparison below needs.
  std::memcpy(b, "recorded", 9);
  // A capacity that does not fit 32 bits cannot be supplied.
  EXPECT_EQ(GrowBuffer(b, 0xFFFFFFF0u, 4096), nullptr);
  EXPECT_STREQ(static_cast<char*>(b), "recorded");
  FreeBuffer(b);
}

}  // namespace
