// GMP's and FLINT's memory functions that report a failed allocation by
// throwing std::bad_alloc, so that memory running out inside either library
// becomes an error of the operation that asked, not the end of the process.
// Both libraries take one set of functions for the whole process, so these
// are installed only on request: a library's host asks (or declines) through
// its own switch, and the front end asks for FLINT's (GMP's are its free
// list, integer/small_blocks.h).
//
// Both are C libraries, built here with unwind tables, so an exception
// passes through their frames; what they allocated on the way (scratch
// space) is lost, and a value they were writing may be left pointing at a
// block they had already given back. These functions make that safe: the
// block each thread gave back last is kept until the next one, and the one
// kept when an allocation fails is given back only when GMP gives it back a
// second time (the value being cleared), so that no block is freed twice;
// a value that never had a block of its own is cleared without a free.
#ifndef KELVO_INTEGER_MEMORY_FUNCTIONS_H_
#define KELVO_INTEGER_MEMORY_FUNCTIONS_H_

namespace kelvo::integer {

/// Makes GMP's memory functions ones that throw std::bad_alloc where GMP's
/// own would abort, once for the process (later calls do nothing). They
/// allocate through the functions installed before them when the host
/// installed its own (a null from those is thrown too), else through
/// malloc. A block GMP had before is given back through the functions that
/// made it.
void install_gmp_memory_functions();

/// True once install_gmp_memory_functions() has run.
bool gmp_memory_functions_installed();

/// From now on, when FLINT is loaded, its memory functions are wrapped so
/// that a null from the functions it had is thrown as std::bad_alloc (after
/// the out-of-memory handler of small_blocks.h, when one is set). Without
/// this call FLINT's functions are left as they are, and memory running
/// out inside FLINT ends the process as FLINT's own functions do.
void wrap_flint_memory_functions();

/// Whether wrap_flint_memory_functions() was called.
bool flint_memory_functions_wrapped();

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_MEMORY_FUNCTIONS_H_
