// A plugin that embeds the calculator, as a host loads and unloads one:
// library_exports_test.py loads it (and so libkelvo), calls it, closes it,
// and sees libkelvo gone from the process when the host kept GMP's memory
// functions as its own, or kept loaded when the calculator installed its
// own (GMP then calls into libkelvo for as long as the process lives).
#include <kelvo/kelvo.h>

extern "C" __attribute__((visibility("default"))) long kelvo_unload_probe(int own_gmp_functions) {
  if (own_gmp_functions == 0) kelvo::set_memory_functions(false);
  kelvo::Embedded calc;
  calc.feed("2 3+ 4*");
  const std::optional<kelvo::Item> top = calc.pop();
  return top ? top->integer().value_or(-1) : -1;
}
