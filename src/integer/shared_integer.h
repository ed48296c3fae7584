// SharedInteger: a GMP integer that copies share until one of them writes.
#ifndef KELVO_INTEGER_SHARED_INTEGER_H_
#define KELVO_INTEGER_SHARED_INTEGER_H_

#include <gmpxx.h>

#include <atomic>
#include <cstddef>
#include <utility>

namespace kelvo::integer {

/// Loading a register, duplicating the top of the stack or keeping a value
/// in an array all copy a number, and a program that loops over a big value
/// does so on every pass: as a deep copy, that is a pass over every limb and
/// often a fresh block. A copy of a SharedInteger is a count; the integer is
/// copied only when one holder writes to it while another still has it.
///
/// The count is atomic, so holders in different threads may copy and drop
/// their shares; one handle is not itself safe to use from two threads.
class SharedInteger {
 public:
  SharedInteger() = default;
  SharedInteger(const SharedInteger& other) noexcept : cell_(other.cell_) {
    if (cell_ != nullptr) cell_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  SharedInteger(SharedInteger&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
  SharedInteger& operator=(const SharedInteger& other) noexcept {
    SharedInteger copy(other);
    swap(copy);
    return *this;
  }
  SharedInteger& operator=(SharedInteger&& other) noexcept {
    SharedInteger taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~SharedInteger() { reset(); }

  explicit operator bool() const { return cell_ != nullptr; }
  const mpz_class& operator*() const { return cell_->value; }
  const mpz_class* operator->() const { return &cell_->value; }

  /// The integer to change in place, with its value kept: a copy of its
  /// own first when others share it, a zero when there was none.
  mpz_class& own() {
    if (cell_ == nullptr) {
      cell_ = new Cell();
    } else if (!alone()) {
      Cell* mine = new Cell(cell_->value);
      drop();
      cell_ = mine;
    }
    return cell_->value;
  }
  /// An integer of this handle's own whose value the caller replaces: the
  /// old one's limbs when nobody else has them, so rewriting a value of
  /// about the same size allocates nothing.
  mpz_class& spare() {
    if (cell_ != nullptr && alone()) return cell_->value;
    reset();
    cell_ = new Cell();
    return cell_->value;
  }
  /// Holds v (moved in; v is left with the old limbs or a zero).
  void emplace(mpz_class&& v) {
    if (cell_ != nullptr && alone()) {
      mpz_swap(cell_->value.get_mpz_t(), v.get_mpz_t());
      return;
    }
    reset();
    cell_ = new Cell(std::move(v));
  }
  void emplace(const mpz_class& v) {
    if (cell_ != nullptr && alone()) {
      mpz_set(cell_->value.get_mpz_t(), v.get_mpz_t());
      return;
    }
    reset();
    cell_ = new Cell(v);
  }
  void reset() noexcept {
    if (cell_ != nullptr) drop();
    cell_ = nullptr;
  }
  void swap(SharedInteger& other) noexcept { std::swap(cell_, other.cell_); }

  /// How many handles hold this integer (0 for none; for tests).
  std::size_t holders() const {
    return cell_ == nullptr ? 0 : cell_->holders.load(std::memory_order_acquire);
  }

 private:
  struct Cell {
    Cell() = default;
    explicit Cell(const mpz_class& v) : value(v) {}
    explicit Cell(mpz_class&& v) : value(std::move(v)) {}
    // Acquire on the test and release on each drop: a holder that finds
    // itself alone sees every read the others made before they let go.
    std::atomic<std::size_t> holders{1};
    mpz_class value;
  };
  bool alone() const { return cell_->holders.load(std::memory_order_acquire) == 1; }
  void drop() noexcept {
    if (cell_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete cell_;
  }

  Cell* cell_ = nullptr;
};

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_SHARED_INTEGER_H_
