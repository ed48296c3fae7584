// Whether a large result can be held at all. GMP cannot report a failed
// allocation to its caller (the process would have to end inside its C
// code), so the size checks ask here before they let an operation build a
// big number: a result that cannot fit in what the process may still take is
// refused up front, like one past the bit limit, and nothing is lost.
#ifndef KELVO_INTEGER_MEMORY_ROOM_H_
#define KELVO_INTEGER_MEMORY_ROOM_H_

#include <cstdint>

namespace kelvo::integer {

/// Results below this size are not measured: reading the process's usage
/// costs a few system calls, as much as adding two numbers of about this
/// size, and a program that runs out of memory on smaller numbers has
/// filled it with many of them, which no single check can foresee.
inline constexpr std::uint64_t kUnmeasuredBytes = std::uint64_t{8} << 20;

/// What the process may take and what it holds, in bytes. A limit the
/// system does not set is the largest value.
struct Budget {
  std::uint64_t address_space_limit;  // RLIMIT_AS
  std::uint64_t address_space_used;   // the mapped size, less the allocator's free bytes
  std::uint64_t data_limit;           // RLIMIT_DATA
  std::uint64_t data_used;            // the private writable mappings, the same
  std::uint64_t machine_memory;       // RAM and swap together
  std::uint64_t resident;             // the resident size
};

/// The bytes an operation needs for a result of `bits` bits when it holds
/// `copies` blocks of the result's size at its peak (the result, rescaled
/// operands, GMP's scratch).
std::uint64_t bytes_needed(std::uint64_t bits, unsigned copies);

/// The bytes that fit under every limit of `b`: the tightest limit less its
/// use.
std::uint64_t room(const Budget& b);

/// True when `bytes` more fit under every limit of `b`.
inline bool fits(std::uint64_t bytes, const Budget& b) { return bytes <= room(b); }

/// The last reading of the room and what has been granted from it since. A
/// loop that adds to a number of many megabytes checks before every sum, and
/// a reading (a file of /proc and four system calls, about 9 us) would cost
/// more than the sum; so a request is granted from the last reading while
/// all granted since stays within half of its room, under the same limits,
/// within a second of it. Anything else takes a fresh reading, and so does
/// every refusal: a refusal always rests on the figures of the moment.
class RoomCache {
 public:
  struct Limits {
    std::uint64_t address_space;
    std::uint64_t data;
    bool operator==(const Limits&) const = default;
  };
  static constexpr std::uint64_t kMaxAgeNanoseconds = 1'000'000'000;

  /// True, and counted, when `bytes` can be granted from the last reading.
  bool grant(std::uint64_t bytes, const Limits& limits, std::uint64_t now_ns);
  /// Takes a fresh reading of `room_bytes` and decides `bytes` by it.
  bool decide_fresh(std::uint64_t bytes, std::uint64_t room_bytes, const Limits& limits,
                    std::uint64_t now_ns);

 private:
  bool read_ = false;
  Limits limits_{0, 0};
  std::uint64_t read_at_ns_ = 0;
  std::uint64_t room_ = 0;
  std::uint64_t granted_ = 0;
};

/// The process's budget now, from getrlimit, /proc/self/statm, the C
/// library's allocator and sysinfo. A figure that cannot be read is taken as
/// no limit. Memory the allocator holds free is counted as room: once large
/// blocks have been freed, the allocator keeps the next ones in its heap
/// and gives that back to the system only in part, and a later block is
/// carved from it without mapping more.
Budget current_budget();

/// True when a result of `bits` bits can be built now: always for one below
/// kUnmeasuredBytes, otherwise when bytes_needed(bits, copies) fits the
/// current budget (through one RoomCache for the process, shared by its
/// threads).
bool room_for_bits(std::uint64_t bits, unsigned copies);

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_MEMORY_ROOM_H_
