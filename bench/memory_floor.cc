// The memory floor (bench/memory_bench.py): what holding the same numbers
// costs a program that keeps nothing but an array of GMP integers (16 bytes
// each and a block for its limbs), grown as a stack is, one push at a time.
// It prints exactly what kelvo prints for the same workload.
//   kelvo_memory_floor stack FILE    (one whole number a line)
//   kelvo_memory_floor levels N      (N values pushed, the last printed)
//   kelvo_memory_floor array N       (N values stored at 0 to N - 1, the last printed)
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every integer of the array is a plain mpz_t: a vector of the structs,
// moved bitwise as it grows, and cleared at the end.
struct Integers {
  std::vector<__mpz_struct> items;
  Integers() = default;
  Integers(const Integers&) = delete;
  Integers& operator=(const Integers&) = delete;
  ~Integers() {
    for (__mpz_struct& z : items) mpz_clear(&z);
  }
  void push_ui(unsigned long v) {
    items.emplace_back();
    mpz_init_set_ui(&items.back(), v);
  }
  void push_text(const char* digits) {
    items.emplace_back();
    if (mpz_init_set_str(&items.back(), digits, 10) != 0) std::exit(2);
  }
};

void print(const __mpz_struct* v) {
  std::string t(mpz_sizeinbase(v, 10) + 2, '\0');
  mpz_get_str(t.data(), 10, v);
  std::printf("%s\n", t.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s stack FILE | levels N | array N\n", argv[0]);
    return 2;
  }
  const std::string w = argv[1];
  Integers a;
  if (w == "stack") {
    std::FILE* f = std::fopen(argv[2], "r");
    if (f == nullptr) return 2;
    char line[64];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      line[std::strcspn(line, "\n")] = '\0';
      a.push_text(line);
    }
    std::fclose(f);
    std::printf("%zu\n", a.items.size());
    return 0;
  }
  const unsigned long n = std::strtoul(argv[2], nullptr, 10);
  if (w != "levels" && w != "array") return 2;
  for (unsigned long i = 0; i < n; ++i) a.push_ui(i);
  if (n > 0) print(&a.items.back());
  return 0;
}
