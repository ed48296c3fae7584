// A program that embeds kelvo, built against an installed copy.
#include <kelvo/kelvo.h>

#include <iostream>
#include <string>
#include <string_view>

// Feeds one calculator and prints its collected output and stack, then a second whose output goes
// to a callback; streamed is declared first because that callback keeps a reference to it.
int main() {
  kelvo::Embedded calc("consumer");
  calc.feed("2k 1 3/p [hi] 5 ");
  std::cout << calc.take_output();
  for (const kelvo::StackItem& item : calc.stack()) {
    std::cout << (item.is_string ? "string " : "number ") << item.text << '\n';
  }

  std::string streamed;
  kelvo::Embedded echo([&streamed](std::string_view bytes) { streamed += bytes; });
  echo.feed("1 0/ 16o 255p q 1p");
  std::cout << streamed << (echo.finished() ? "finished" : "running") << '\n';
  return 0;
}
