// The version, from the one place it is set: the project version in the
// top-level CMakeLists.txt, passed in by the build. (The library's header
// states it too, for its hosts; the library's build checks the two agree.)
#ifndef KELVO_IO_VERSION_H_
#define KELVO_IO_VERSION_H_

#include <cstdint>
#include <string_view>

namespace kelvo {

inline constexpr std::string_view kVersionText = KELVO_PROJECT_VERSION_TEXT;
/// The version as one number: major in the top byte, minor in the next two,
/// patch in the lowest (1.0.2 is 0x01000002).
inline constexpr std::uint32_t kVersionNumber = (std::uint32_t{KELVO_PROJECT_VERSION_MAJOR} << 24) |
                                                (std::uint32_t{KELVO_PROJECT_VERSION_MINOR} << 8) |
                                                std::uint32_t{KELVO_PROJECT_VERSION_PATCH};

}  // namespace kelvo

#endif  // KELVO_IO_VERSION_H_
