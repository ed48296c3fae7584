#include "number/number.h"

#include <algorithm>
#include <cctype>

namespace kelvo {

std::string Number::to_text(std::uint32_t base) const {
  std::string digits = mpz_class(abs(unscaled_)).get_str(10);
  std::string text = sgn(unscaled_) < 0 ? "-" : "";
  if (shift_ == 0 && base != 10) {
    digits = mpz_class(abs(unscaled_)).get_str(static_cast<int>(base));
  }
  if (shift_ == 0) {
    text += digits;
  } else if (digits.size() < shift_) {
    text += '.';
    text.append(shift_ - digits.size(), '0');
    text += digits;
  } else {
    text.append(digits, 0, digits.size() - shift_);
    text += '.';
    text.append(digits, digits.size() - shift_, std::string::npos);
  }
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace kelvo
