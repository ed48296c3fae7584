// Errors as values: a command either succeeds with a T or fails with a message
// that the caller reports (with the program-name prefix) before going on.
#ifndef KELVO_LIB_RESULT_H_
#define KELVO_LIB_RESULT_H_

#include <string>
#include <utility>
#include <variant>

namespace kelvo {

/// A calculator error: the message without the "name: " prefix.
struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  Error& error() { return std::get<1>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace kelvo

#endif  // KELVO_LIB_RESULT_H_
