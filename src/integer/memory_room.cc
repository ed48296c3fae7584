#include "integer/memory_room.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <mutex>

namespace kelvo::integer {

namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

std::uint64_t soft_limit(int resource) {
  rlimit r{};
  if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kNoLimit;
  return r.rlim_cur;
}

// The fields of /proc/self/statm, in pages: size, resident, shared, text,
// lib, data (with the stack), dirty. Read with plain system calls: this runs
// just before a large allocation, and stdio would make one of its own.
bool read_statm(std::uint64_t& size, std::uint64_t& resident, std::uint64_t& data) {
  int fd;
  do {
    fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char text[256];
  ssize_t n;
  do {
    n = ::read(fd, text, sizeof text - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  std::uint64_t field[6] = {};
  const char* p = text;
  for (std::uint64_t& f : field) {
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') f = f * 10 + static_cast<std::uint64_t>(*p++ - '0');
  }
  size = field[0];
  resident = field[1];
  data = field[5];
  return true;
}

// Bytes the allocator holds free in its heap, mapped but ready for reuse.
std::uint64_t allocator_free_bytes() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 info = ::mallinfo2();
  return info.fordblks;
#else
  return 0;
#endif
}

// A limit less what is used, 0 when it is used up.
std::uint64_t left(std::uint64_t limit, std::uint64_t used) {
  return limit > used ? limit - used : 0;
}

}  // namespace

std::uint64_t bytes_needed(std::uint64_t bits, unsigned copies) {
  // bits is at most a few times 2^32 here, so the product cannot overflow.
  return (bits / 8 + 1) * copies;
}

std::uint64_t room(const Budget& b) {
  return std::min({left(b.address_space_limit, b.address_space_used),
                   left(b.data_limit, b.data_used), left(b.machine_memory, b.resident)});
}

bool RoomCache::grant(std::uint64_t bytes, const Limits& limits, std::uint64_t now_ns) {
  if (!read_ || limits != limits_ || now_ns - read_at_ns_ > kMaxAgeNanoseconds) return false;
  if (granted_ > room_ / 2 || bytes > room_ / 2 - granted_) return false;
  granted_ += bytes;
  return true;
}

bool RoomCache::decide_fresh(std::uint64_t bytes, std::uint64_t room_bytes, const Limits& limits,
                             std::uint64_t now_ns) {
  read_ = true;
  limits_ = limits;
  read_at_ns_ = now_ns;
  room_ = room_bytes;
  granted_ = 0;
  if (bytes > room_bytes) return false;
  granted_ = bytes;
  return true;
}

Budget current_budget() {
  Budget b{kNoLimit, 0, kNoLimit, 0, kNoLimit, 0};
  b.address_space_limit = soft_limit(RLIMIT_AS);
  b.data_limit = soft_limit(RLIMIT_DATA);
  struct sysinfo info {};
  if (::sysinfo(&info) == 0) {
    const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    b.machine_memory = (std::uint64_t{info.totalram} + info.totalswap) * unit;
  }
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  std::uint64_t data = 0;
  if (read_statm(size, resident, data)) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t page_bytes = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
    const std::uint64_t free_bytes = allocator_free_bytes();
    b.address_space_used = left(size * page_bytes, free_bytes);
    b.resident = resident * page_bytes;
    b.data_used = left(data * page_bytes, free_bytes);
  }
  return b;
}

bool room_for_bits(std::uint64_t bits, unsigned copies) {
  if (bits / 8 < kUnmeasuredBytes) return true;
  const std::uint64_t need = bytes_needed(bits, copies);
  // The limits are read every time (two cheap system calls), so that one
  // lowered since the last reading is never missed.
  const RoomCache::Limits limits{soft_limit(RLIMIT_AS), soft_limit(RLIMIT_DATA)};
  const auto now =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  static std::mutex mutex;
  static RoomCache cache;
  const std::lock_guard<std::mutex> lock(mutex);
  if (cache.grant(need, limits, now)) return true;
  return cache.decide_fresh(need, room(current_budget()), limits, now);
}

}  // namespace kelvo::integer
