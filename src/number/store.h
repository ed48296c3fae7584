// What a Number is made of: a machine word, or one pointer to a heap block
// that its copies share by a count.
#ifndef KELVO_NUMBER_STORE_H_
#define KELVO_NUMBER_STORE_H_

#include <gmpxx.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kelvo {

/// Loading a register, duplicating the top of the stack or keeping a value
/// in an array all copy a number, and a program that loops over a big value
/// does so on every pass: a copy of a block is a count, and the block is
/// copied only when one holder writes to it while another still has it.
/// The count is atomic, so holders in different threads may copy and drop
/// their shares; one Number is not itself safe to use from two threads.
struct NumberStore {
  // Acquire on the test and release on each drop: a holder that finds
  // itself alone sees every read the others made before they let go.
  std::atomic<std::size_t> holders{1};

  void retain() { holders.fetch_add(1, std::memory_order_relaxed); }
  /// True when this was the last holder (the caller then deletes it).
  bool drop() { return holders.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool alone() const { return holders.load(std::memory_order_acquire) == 1; }
};

/// A value in binary: the GMP integer and the count, 24 bytes before its limbs.
struct BigStore : NumberStore {
  BigStore() = default;
  explicit BigStore(const mpz_class& v) : value(v) {}
  explicit BigStore(mpz_class&& v) { mpz_swap(value.get_mpz_t(), v.get_mpz_t()); }
  mpz_class value;
};

struct DecimalStore;  // number/decimal.h

/// A Number's sixteen bytes and their lifetime: copies share a block, a move
/// takes it and leaves the other a zero word at its old shift. The forms are
/// told apart for the layer's own fast paths and for tests (every form must
/// behave alike): a word (word() is then the unscaled value), or the decimal
/// digits the value was typed or computed with, not yet converted.
class NumberStorage {
 public:
  NumberStorage(const NumberStorage& o)
      : payload_(o.payload_), shift_(o.shift_), form_(o.form_), negative_(o.negative_) {
    if (form_ != Form::kWord) share();
  }
  NumberStorage(NumberStorage&& o) noexcept
      : payload_(o.payload_), shift_(o.shift_), form_(o.form_), negative_(o.negative_) {
    o.form_ = Form::kWord;
    o.payload_.word = 0;
  }
  NumberStorage& operator=(const NumberStorage& o) {
    if (this != &o) *this = NumberStorage(o);
    return *this;
  }
  NumberStorage& operator=(NumberStorage&& o) noexcept {
    if (this == &o) return *this;
    if (form_ != Form::kWord) release();
    take(o);
    return *this;
  }
  ~NumberStorage() {
    if (form_ != Form::kWord) release();
  }

  bool held_small() const { return form_ == Form::kWord; }
  std::int64_t word() const { return payload_.word; }
  bool held_decimal() const { return form_ == Form::kDecimal; }
  const DecimalStore* decimal() const { return held_decimal() ? payload_.decimal : nullptr; }
  /// The heap bytes the value keeps alive (0 for a word; a shared block is
  /// counted whole by each holder), for an account of memory held.
  std::size_t heap_bytes() const;
  /// The bytes of storage the value counts as holding beyond itself, from
  /// its form and value alone (never from a cache or a block's spare room, so
  /// a value counts the same from when it is made until it changes): a
  /// value of up to two words counts none, a longer one its words, one kept
  /// as decimal digits its digits. What a memory limit is checked against.
  std::uint64_t storage_bytes() const;

  /// Not a number (see Number::holder): room for one pointer-sized object of
  /// a holder's own, made in holder_room() and destroyed before this goes.
  bool is_holder() const { return form_ == Form::kHolder; }
  void* holder_room() { return payload_.room; }
  const void* holder_room() const { return payload_.room; }

 protected:
  enum class Form : std::uint8_t { kWord, kBig, kDecimal, kHolder };
  union Payload {
    std::int64_t word = 0;
    BigStore* big;
    DecimalStore* decimal;
    alignas(void*) unsigned char room[sizeof(void*)];
  };
  NumberStorage() = default;
  NumberStorage(Form form, std::int64_t word, std::uint32_t shift) : shift_(shift), form_(form) {
    payload_.word = word;
  }
  void share() const;  // number.cc
  void release();
  void take(NumberStorage& o) noexcept {
    payload_ = o.payload_;
    shift_ = o.shift_;
    form_ = o.form_;
    negative_ = o.negative_;
    o.form_ = Form::kWord;
    o.payload_.word = 0;
  }

  // Mutable for Number::unscaled(), which gives a word a block of its own.
  mutable Payload payload_;
  std::uint32_t shift_ = 0;
  mutable Form form_ = Form::kWord;
  bool negative_ = false;  // the sign of a decimal form
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_STORE_H_
