# The embeddable calculator: one shared library, libkelvo, whose only
# interface is <kelvo/kelvo.h>. The interpreter's static libraries are linked
# into it, so they are built position-independent, and their symbols are kept
# out of the library's exported set.
set_target_properties(kelvo_io kelvo_integer kelvo_number kelvo_state kelvo_commands kelvo_engine
  PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The facade's objects, shared by the library and the unit tests (which link
# the interpreter statically and must not load a second copy of it).
add_library(kelvo_embed_objects OBJECT ${PROJECT_SOURCE_DIR}/src/embed/embed.cc)
set_target_properties(kelvo_embed_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(kelvo_embed_objects PUBLIC ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(kelvo_embed_objects PUBLIC kelvo_engine PRIVATE kelvo_warnings)

add_library(kelvo_embed SHARED $<TARGET_OBJECTS:kelvo_embed_objects>)
add_library(kelvo::kelvo ALIAS kelvo_embed)
set_target_properties(kelvo_embed PROPERTIES
  OUTPUT_NAME kelvo
  EXPORT_NAME kelvo
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(kelvo_embed PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:include>)
# The header needs C++17 (the library itself is built as C++20): a consumer
# that sets no standard, or an older one, gets at least C++17 through the
# target. kelvo.pc cannot say so without overriding a consumer's newer
# -std, so the header names what it needs when it is missing.
target_compile_features(kelvo_embed INTERFACE cxx_std_17)
target_link_libraries(kelvo_embed PRIVATE kelvo_engine)
target_link_options(kelvo_embed PRIVATE LINKER:--exclude-libs,ALL)
# Only the API is exported (see the script); a symbol of it that the script
# names but the library lacks fails the link.
set(KELVO_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/libkelvo.map)
target_link_options(kelvo_embed PRIVATE LINKER:--version-script=${KELVO_VERSION_SCRIPT}
  LINKER:--no-undefined-version)
set_property(TARGET kelvo_embed APPEND PROPERTY LINK_DEPENDS ${KELVO_VERSION_SCRIPT})
