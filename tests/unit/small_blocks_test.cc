// The free list the program gives GMP for its small limb blocks, called
// directly (the test binary keeps GMP's own functions).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "integer/small_blocks.h"

namespace kelvo {
namespace {

TEST(SmallBlocks, AFreedSmallBlockIsHandedOutAgain) {
  void* a = integer::small_allocate(8);
  std::memset(a, 0xAB, integer::kBlockBytes);  // every small block has the full size
  const std::size_t before = integer::small_blocks_kept();
  integer::small_release(a, 8);
  EXPECT_EQ(integer::small_blocks_kept(), before + 1);
  void* b = integer::small_allocate(24);
  EXPECT_EQ(b, a);
  EXPECT_EQ(integer::small_blocks_kept(), before);
  integer::small_release(b, 24);
  // A large block is never kept.
  void* big = integer::small_allocate(integer::kBlockBytes + 1);
  std::memset(big, 1, integer::kBlockBytes + 1);
  const std::size_t kept = integer::small_blocks_kept();
  integer::small_release(big, integer::kBlockBytes + 1);
  EXPECT_EQ(integer::small_blocks_kept(), kept);
}

TEST(SmallBlocks, TheLastLargeBlockServesARequestItCanHold) {
  // Each case: the size given back, the size asked for next, and whether the
  // same block comes back (it must hold the request, and at most twice it).
  struct Case {
    std::size_t released, requested;
    bool reused;
  };
  const Case cases[] = {
      {4096, 4096, true},
      {4096, 4000, true},
      {4096, 2048, true},
      {4096, 2047, false},
      {4096, 4097, false},
      {40, 33, true},
      {integer::kMaxKeptLargeBytes, integer::kMaxKeptLargeBytes, true},
      {integer::kMaxKeptLargeBytes + 8, integer::kMaxKeptLargeBytes + 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.released << " then " << c.requested);
    void* a = integer::small_allocate(c.released);
    std::memset(a, 0x11, c.released);
    const std::size_t before = integer::large_blocks_kept();
    integer::small_release(a, c.released);
    // A block too big to keep goes back to the system (which may well give
    // the same address again) and leaves the kept one as it was.
    const std::size_t now_kept = c.released <= integer::kMaxKeptLargeBytes ? c.released : before;
    EXPECT_EQ(integer::large_blocks_kept(), now_kept);
    void* b = integer::small_allocate(c.requested);
    std::memset(b, 0x22, c.requested);  // the whole request is usable
    if (c.reused) {
      EXPECT_EQ(b, a);
      EXPECT_EQ(integer::large_blocks_kept(), 0u);
    } else {
      EXPECT_EQ(integer::large_blocks_kept(), now_kept);
    }
    // Handed out once only: a second request gets another block.
    void* other = integer::small_allocate(c.requested);
    EXPECT_NE(other, b);
    integer::small_release(other, c.requested);
    integer::small_release(b, c.requested);
  }
}

TEST(SmallBlocks, ReallocationKeepsTheBytesAcrossTheClassBoundary) {
  unsigned char* p = static_cast<unsigned char*>(integer::small_allocate(8));
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(i + 1);
  // Within the class: the same block.
  unsigned char* q = static_cast<unsigned char*>(integer::small_reallocate(p, 8, 32));
  EXPECT_EQ(q, p);
  for (int i = 8; i < 32; ++i) q[i] = static_cast<unsigned char>(i + 1);
  // Out of the class and back into it.
  unsigned char* big = static_cast<unsigned char*>(integer::small_reallocate(q, 32, 200));
  for (int i = 0; i < 32; ++i) ASSERT_EQ(big[i], i + 1);
  for (int i = 32; i < 200; ++i) big[i] = static_cast<unsigned char>(i + 1);
  unsigned char* bigger = static_cast<unsigned char*>(integer::small_reallocate(big, 200, 5000));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(bigger[i], static_cast<unsigned char>(i + 1));
  unsigned char* small = static_cast<unsigned char*>(integer::small_reallocate(bigger, 5000, 16));
  for (int i = 0; i < 16; ++i) ASSERT_EQ(small[i], i + 1);
  std::memset(small, 0, integer::kBlockBytes);  // it is freed as a small block later
  integer::small_release(small, 16);
}

TEST(SmallBlocks, KeepsNoMoreThanItsCap) {
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < integer::kMaxKept + 50; ++i)
    blocks.push_back(integer::small_allocate(16));
  for (void* b : blocks) integer::small_release(b, 16);
  EXPECT_EQ(integer::small_blocks_kept(), integer::kMaxKept);
  // Drained again, every kept block is distinct and usable.
  std::vector<void*> again;
  for (std::size_t i = 0; i < integer::kMaxKept; ++i) {
    again.push_back(integer::small_allocate(8));
    std::memset(again.back(), 0x5A, integer::kBlockBytes);
  }
  EXPECT_EQ(integer::small_blocks_kept(), 0u);
  for (void* b : again) integer::small_release(b, 8);
}

constexpr bool kUnderAsan = integer::kUnderAddressSanitizer;

// More than any system gives; volatile, so that no compiler sees the size.
volatile std::size_t impossible_bytes = std::numeric_limits<std::size_t>::max() / 2;

void note_and_return() noexcept { std::fputs("handler ran\n", stderr); }
void end_with_101() noexcept { std::_Exit(101); }

TEST(SmallBlocks, AFailedAllocationIsThrownUnlessTheHandlerEndsTheProcess) {
  if (kUnderAsan) GTEST_SKIP() << "the address sanitizer reports an impossible allocation itself";
  // Without a handler, and with one that returns: std::bad_alloc, the block
  // given to a reallocation still whole.
  EXPECT_THROW(integer::small_allocate(impossible_bytes), std::bad_alloc);
  void* small = integer::small_allocate(integer::kBlockBytes);
  EXPECT_THROW(integer::small_reallocate(small, integer::kBlockBytes, impossible_bytes),
               std::bad_alloc);
  integer::small_release(small, integer::kBlockBytes);
  void* large = integer::small_allocate(4096);
  std::memset(large, 7, 4096);
  EXPECT_THROW(integer::small_reallocate(large, 4096, impossible_bytes), std::bad_alloc);
  EXPECT_EQ(static_cast<unsigned char*>(large)[4095], 7);
  integer::small_release(large, 4096);
  EXPECT_EXIT(
      {
        integer::set_out_of_memory_handler(note_and_return);
        try {
          integer::small_allocate(impossible_bytes);
        } catch (const std::bad_alloc&) {
          std::fputs("thrown\n", stderr);
          std::_Exit(3);
        }
      },
      ::testing::ExitedWithCode(3), "^handler ran\nthrown\n$");
  // The front end's kind of handler ends the process there.
  EXPECT_EXIT(
      {
        integer::set_out_of_memory_handler(end_with_101);
        integer::small_allocate(impossible_bytes);
      },
      ::testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace kelvo
