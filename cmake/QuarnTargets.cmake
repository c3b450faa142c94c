# Shared settings for the project's own code: strict warnings (errors unless QUARN_WERROR is off), no
# floating-point contraction. The grammar sources (cmake/Grammars.cmake) are built with warnings off.
# -Wrestrict stays a warning: at -O3 g++ 12 reports overlaps inside std::string's own inlined code.
set(QUARN_WARNINGS -Wall -Wextra -Wno-missing-field-initializers
    "$<$<BOOL:${QUARN_WERROR}>:-Werror;-Wno-error=restrict>")

function(quarn_apply_flags target)
  target_compile_options(${target} PRIVATE ${QUARN_WARNINGS}
    $<$<COMPILE_LANGUAGE:CXX,C>:-ffp-contract=off>)
  if(QUARN_SANITIZE)
    # No recovery: undefined behaviour ends the test that meets it, as a memory error does.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# quarn_add_library(<name> SOURCES <files...> [DEPS <targets...>])
# A static library whose headers are included as "<component-dir>/<header>.h" from the repository root.
function(quarn_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  quarn_apply_flags(${name})
  if(QUARN_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# quarn_add_front_end(<name> SOURCES <files...> [DEPS <targets...>] [TESTS <files...>])
# A language front end: a library on the front-end kit. The engine links every one declared so.
# TESTS become its test executable <name>_tests, linked with the kit's testing helpers.
function(quarn_add_front_end name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;TESTS" ${ARGN})
  quarn_add_library(${name} SOURCES ${ARG_SOURCES} DEPS quarn_kit ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QUARN_FRONT_ENDS ${name})
  if(ARG_TESTS)
    quarn_add_test(${name}_tests SOURCES ${ARG_TESTS} DEPS ${name} quarn_kit_testing)
  endif()
endfunction()

# The time one ctest entry may take before it fails, so that a scan turned quadratic fails the run
# instead of hanging it. The slowest entries (megabytes of hostile input) take about 30 s, and several
# times that in a sanitizer build; a quadratic scan of a megabyte would take hours.
if(QUARN_SANITIZE)
  set(QUARN_TEST_TIMEOUT 600)
else()
  set(QUARN_TEST_TIMEOUT 180)
endif()

# quarn_add_test(<name> SOURCES <files...> [DEPS <targets...>])
# A GoogleTest executable registered with ctest, one ctest entry per test case.
function(quarn_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT QUARN_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  quarn_apply_flags(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QUARN_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT ${QUARN_TEST_TIMEOUT})
  set_property(GLOBAL APPEND PROPERTY QUARN_TEST_TARGETS ${name})
endfunction()

# quarn_directories_below(<dir> <out-var>)
# Every directory added below <dir> with add_subdirectory, at any depth, parents first.
function(quarn_directories_below dir out)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found "")
  foreach(subdir ${subdirs})
    quarn_directories_below(${subdir} below)
    list(APPEND found ${subdir} ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
