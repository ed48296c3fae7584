// SharedText: the bytes of a string value, which copies share.
#ifndef KELVO_STATE_TEXT_H_
#define KELVO_STATE_TEXT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kelvo {

/// String bytes are immutable once made, so copies of a string share one
/// block: a macro loaded from a register on every pass of a loop costs a
/// count, not a copy of its text. Nothing can observe the sharing. One
/// pointer (the counts live in the block), so a string fits in a Value.
///
/// A WeakText names a block without keeping its bytes: a cache keyed by a
/// text's address asks it whether the text is still the one it saw (the
/// block, and so the address, stays while a WeakText has it).
class SharedText {
 public:
  SharedText() = default;
  SharedText(const SharedText& o) noexcept : block_(o.block_) {
    if (block_ != nullptr) block_->strong.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  SharedText& operator=(const SharedText& o) noexcept {
    SharedText copy(o);
    std::swap(block_, copy.block_);
    return *this;
  }
  SharedText& operator=(SharedText&& o) noexcept {
    SharedText taken(std::move(o));
    std::swap(block_, taken.block_);
    return *this;
  }
  ~SharedText() {
    if (block_ != nullptr) drop_strong(block_);
  }

  static SharedText make(std::string bytes) {
    SharedText t;
    t.block_ = new Block{{1}, {1}, std::move(bytes)};
    return t;
  }

  explicit operator bool() const { return block_ != nullptr; }
  const std::string& operator*() const { return block_->text; }
  const std::string* operator->() const { return &block_->text; }
  const std::string* get() const { return block_ == nullptr ? nullptr : &block_->text; }
  /// The heap bytes of the text's block (0 for none).
  std::size_t block_bytes() const {
    return block_ == nullptr ? 0 : sizeof(Block) + block_->text.capacity();
  }
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.block_ == b.block_; }
  friend bool operator!=(const SharedText& a, const SharedText& b) { return a.block_ != b.block_; }

 private:
  friend class WeakText;
  struct Block {
    // Acquire and release on each drop: whoever frees sees every use the
    // others made before they let go. The weak count holds one for all the
    // strong holders together.
    std::atomic<std::uint32_t> strong;
    std::atomic<std::uint32_t> weak;
    std::string text;
  };
  static void drop_weak(Block* b) {
    if (b->weak.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b;
  }
  static void drop_strong(Block* b) {
    if (b->strong.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::string().swap(b->text);  // the bytes go now, the block with the last name
    drop_weak(b);
  }

  Block* block_ = nullptr;
};

class WeakText {
 public:
  WeakText() = default;
  WeakText(const WeakText&) = delete;
  WeakText& operator=(const WeakText&) = delete;
  WeakText& operator=(const SharedText& t) noexcept {
    if (t.block_ != nullptr) t.block_->weak.fetch_add(1, std::memory_order_relaxed);
    if (block_ != nullptr) SharedText::drop_weak(block_);
    block_ = t.block_;
    return *this;
  }
  ~WeakText() {
    if (block_ != nullptr) SharedText::drop_weak(block_);
  }
  /// True when no SharedText holds the block any more (or there is none).
  bool expired() const {
    return block_ == nullptr || block_->strong.load(std::memory_order_acquire) == 0;
  }

 private:
  SharedText::Block* block_ = nullptr;
};

inline SharedText make_text(std::string bytes) { return SharedText::make(std::move(bytes)); }

}  // namespace kelvo

#endif  // KELVO_STATE_TEXT_H_
