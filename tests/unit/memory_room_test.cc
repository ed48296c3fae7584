// The memory check behind the size refusals: the budget's arithmetic, the
// budget read from this process, and each size check refusing a result that
// cannot fit under an address-space limit set on this process.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <limits>

#include "integer/memory_room.h"
#include "integer/small_blocks.h"
#include "number/limits.h"
#include "number/number.h"

constexpr bool kUnderAsan = kelvo::integer::kUnderAddressSanitizer;

namespace kelvo {
namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(MemoryRoom, TheTightestLimitLessItsUseIsTheRoom) {
  const struct {
    const char* name;
    integer::Budget budget;
    std::uint64_t room;  // the largest request that fits
  } cases[] = {
      {"no limit at all", {kNone, 0, kNone, 0, kNone, 0}, kNone},
      {"the address space", {100, 40, kNone, 0, kNone, 0}, 60},
      {"the data size", {kNone, 0, 100, 30, kNone, 0}, 70},
      {"the machine's memory less the resident size", {kNone, 0, kNone, 0, 100, 90}, 10},
      {"the tightest of three", {100, 10, 100, 50, 100, 20}, 50},
      {"a limit already passed leaves none", {100, 120, kNone, 0, kNone, 0}, 0},
      {"used exactly up", {kNone, 0, 64, 64, kNone, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(integer::room(c.budget), c.room);
    EXPECT_TRUE(integer::fits(c.room, c.budget));
    if (c.room != kNone) {
      EXPECT_FALSE(integer::fits(c.room + 1, c.budget));
    }
  }
}

TEST(MemoryRoom, TheCacheGrantsFromAReadingOnlyWithinHalfItsRoomUnderTheSameLimitsForASecond) {
  using Cache = integer::RoomCache;
  const Cache::Limits limits{1000, kNone};
  constexpr std::uint64_t kSecond = Cache::kMaxAgeNanoseconds;
  // Each case: a fresh reading of 100 bytes of room for a first request of 10
  // at time 0, then one more request; `granted` whether the cache grants it.
  const struct {
    const char* name;
    std::uint64_t bytes;
    Cache::Limits limits;
    std::uint64_t at;
    bool granted;
  } cases[] = {
      {"within half", 40, limits, 1, true},
      {"exactly half in all", 40, limits, kSecond, true},
      {"one byte past half", 41, limits, 1, false},
      {"a lowered limit", 1, {999, kNone}, 1, false},
      {"a new data limit", 1, {1000, 5000}, 1, false},
      {"a reading over a second old", 1, limits, kSecond + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cache cache;
    EXPECT_FALSE(cache.grant(1, limits, 0));  // nothing read yet
    ASSERT_TRUE(cache.decide_fresh(10, 100, limits, 0));
    EXPECT_EQ(cache.grant(c.bytes, c.limits, c.at), c.granted);
  }
  // A fresh reading decides by its whole room, and a refusal leaves nothing
  // granted from it.
  Cache cache;
  EXPECT_TRUE(cache.decide_fresh(100, 100, limits, 0));
  EXPECT_FALSE(cache.grant(1, limits, 0));
  EXPECT_FALSE(cache.decide_fresh(101, 100, limits, 0));
  EXPECT_TRUE(cache.grant(50, limits, 0));
  EXPECT_FALSE(cache.grant(1, limits, 0));
}

TEST(MemoryRoom, ANeedIsTheResultsBytesTimesItsCopies) {
  EXPECT_EQ(integer::bytes_needed(0, 2), 2u);
  EXPECT_EQ(integer::bytes_needed(7, 2), 2u);
  EXPECT_EQ(integer::bytes_needed(8, 2), 4u);
  EXPECT_EQ(integer::bytes_needed(std::uint64_t{1} << 31, 5), ((std::uint64_t{1} << 28) + 1) * 5);
}

TEST(MemoryRoom, TheBudgetIsReadFromThisProcess) {
  const integer::Budget b = integer::current_budget();
  rlimit as{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &as), 0);
  EXPECT_EQ(b.address_space_limit, as.rlim_cur == RLIM_INFINITY ? kNone : as.rlim_cur);
  rlimit data{};
  ASSERT_EQ(::getrlimit(RLIMIT_DATA, &data), 0);
  EXPECT_EQ(b.data_limit, data.rlim_cur == RLIM_INFINITY ? kNone : data.rlim_cur);
  EXPECT_GT(b.address_space_used, 0u);
  EXPECT_GT(b.resident, 0u);
  EXPECT_NE(b.machine_memory, kNone);
  EXPECT_GT(b.machine_memory, b.resident);
}

// This process's address-space limit lowered to what it uses now plus
// `room`, for the life of the object.
class AddressSpaceRoom {
 public:
  explicit AddressSpaceRoom(std::uint64_t room) {
    ok_ = ::getrlimit(RLIMIT_AS, &saved_) == 0;
    rlimit lowered = saved_;
    lowered.rlim_cur = integer::current_budget().address_space_used + room;
    ok_ = ok_ && ::setrlimit(RLIMIT_AS, &lowered) == 0;
  }
  ~AddressSpaceRoom() { ::setrlimit(RLIMIT_AS, &saved_); }
  AddressSpaceRoom(const AddressSpaceRoom&) = delete;
  AddressSpaceRoom& operator=(const AddressSpaceRoom&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// 2^bits + 1, a number of `bytes` bytes.
Number of_bytes(std::uint64_t bytes, std::uint32_t shift = 0) {
  mpz_class v;
  mpz_setbit(v.get_mpz_t(), bytes * 8 - 1);
  v += 1;
  return Number(std::move(v), shift);
}

TEST(MemoryRoom, EachSizeCheckRefusesAResultThatCannotFitAndPassesOneThatCan) {
  if (kUnderAsan) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
  // 64 MiB of room. Each need is the result's size times its copies (sum 2,
  // product and power 5, a power of two 2, quotient 4, root 5, text 4), chosen well to either
  // side of the room.
  constexpr std::uint64_t kRoom = 64 * kMiB;
  const Number three = Number::from_u32(3);
  const Number tenth(mpz_class(1), 1);
  // The power 3^n has about n * 1.585 bits.
  const auto power_of_three_exponent = [](std::uint64_t bytes) {
    return Number::from_u32(static_cast<std::uint32_t>(static_cast<double>(bytes) * 8 / 1.585));
  };
  // A number whose decimal text has about `bytes` characters.
  const auto of_text_length = [](std::uint64_t bytes) {
    return of_bytes(static_cast<std::uint64_t>(static_cast<double>(bytes) / 8 / 0.30103));
  };
  const Number sum_fits = of_bytes(20 * kMiB);     // 40 MiB
  const Number sum_refused = of_bytes(40 * kMiB);  // 80 MiB
  const Number product_fits = of_bytes(5 * kMiB);  // 10 MiB of product, 50 MiB
  const Number product_refused = of_bytes(8 * kMiB);
  const Number quotient_fits = of_bytes(12 * kMiB);  // 48 MiB
  const Number quotient_refused = of_bytes(20 * kMiB);
  const Number root_fits = of_bytes(10 * kMiB);  // 50 MiB
  const Number root_refused = of_bytes(16 * kMiB);
  const Number power_fits = power_of_three_exponent(10 * kMiB);
  const Number power_refused = power_of_three_exponent(16 * kMiB);
  // A power of two is a shift: two copies, so 20 MiB fits where the same
  // size of a power of three (five copies) would not.
  const Number two = Number::from_u32(2);
  const Number shift_fits = Number::from_u32(20 * kMiB * 8);
  const Number shift_refused = Number::from_u32(40 * kMiB * 8);
  const Number text_fits = of_text_length(12 * kMiB);  // 48 MiB
  const Number text_refused = of_text_length(20 * kMiB);
  const struct {
    const char* name;
    limits::Refusal (*check)(const Number&, const Number&);
    const Number& a;
    const Number& b;
    bool refused;
  } cases[] = {
      {"a sum that rescales", limits::check_add, sum_fits, tenth, false},
      {"a sum that rescales", limits::check_add, sum_refused, tenth, true},
      {"a sum at one shift", limits::check_add, sum_refused, three, true},
      {"a product", limits::check_multiply, product_fits, product_fits, false},
      {"a product", limits::check_multiply, product_refused, product_refused, true},
      {"a quotient", [](const Number& a, const Number& b) { return limits::check_divide(a, b, 0); },
       quotient_fits, three, false},
      {"a quotient", [](const Number& a, const Number& b) { return limits::check_divide(a, b, 0); },
       quotient_refused, three, true},
      {"a square root",
       [](const Number& a, const Number&) { return limits::check_square_root(a, 0); }, root_fits,
       three, false},
      {"a square root",
       [](const Number& a, const Number&) { return limits::check_square_root(a, 0); }, root_refused,
       three, true},
      {"a power", [](const Number& x, const Number& y) { return limits::check_power(x, y, 0); },
       three, power_fits, false},
      {"a power", [](const Number& x, const Number& y) { return limits::check_power(x, y, 0); },
       three, power_refused, true},
      {"a power of two",
       [](const Number& x, const Number& y) { return limits::check_power(x, y, 0); }, two,
       shift_fits, false},
      {"a power of two",
       [](const Number& x, const Number& y) { return limits::check_power(x, y, 0); }, two,
       shift_refused, true},
      {"a text", [](const Number& a, const Number&) { return limits::check_text(a, 10); },
       text_fits, three, false},
      {"a text", [](const Number& a, const Number&) { return limits::check_text(a, 10); },
       text_refused, three, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.refused ? ", refused" : ", fits"));
    // Without the limit, every one of them is inside the size limits.
    ASSERT_FALSE(c.check(c.a, c.b).has_value());
    const AddressSpaceRoom room(kRoom);
    ASSERT_TRUE(room.ok());
    const limits::Refusal r = c.check(c.a, c.b);
    EXPECT_EQ(r.has_value(), c.refused);
    if (r) {
      EXPECT_EQ(*r, limits::kTooLarge);
    }
  }
}

TEST(MemoryRoom, ResultsBelowTheMeasuredSizeAreNeverMeasured) {
  if (kUnderAsan) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
  const AddressSpaceRoom none(0);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(integer::room_for_bits(integer::kUnmeasuredBytes * 8 - 1, 5));
  EXPECT_FALSE(integer::room_for_bits(integer::kUnmeasuredBytes * 8, 5));
}

}  // namespace
}  // namespace kelvo
