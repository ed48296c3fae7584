// A plugin that embeds the calculator, as a host loads and unloads one:
// library_exports_test.py loads it (and so libkelvo), calls it, closes it,
// and sees libkelvo gone from the process.
#include <kelvo/kelvo.h>

extern "C" __attribute__((visibility("default"))) long kelvo_unload_probe() {
  kelvo::Embedded calc;
  calc.feed("2 3+ 4*");
  const std::optional<kelvo::Item> top = calc.pop();
  return top ? top->integer().value_or(-1) : -1;
}
