# Helpers shared by every folder: one library target per folder, tests beside the code.

include(${CMAKE_CURRENT_LIST_DIR}/Floors.cmake)

set(KESTRIO_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# scripts/test builds with KESTRIO_WERROR: a warning fails the build there. The few false positives
# of the compilers are silenced where they arise, with the compiler bug named beside them.
option(KESTRIO_WERROR "Treat compiler warnings as errors" OFF)
if(KESTRIO_WERROR)
  list(APPEND KESTRIO_WARNINGS -Werror)
endif()
if(KESTRIO_SANITIZE)
  # The sanitizer build also checks the invariants the code states (platform/os/invariant.h).
  add_compile_definitions(KESTRIO_CHECK_INVARIANTS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kestrio_library(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...]): its folder's headers
# are what it shows to the targets that link it (cmake/Floors.cmake).
function(kestrio_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KESTRIO_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kestrio_test(<target> SOURCES ... DEPS ... [ENVIRONMENT VAR=value ...] [LABELS label ...]
#              [LONG VAR SHORT LONG]): a GoogleTest program registered with CTest. Tests that need
# a display set QT_QPA_PLATFORM=offscreen here. LONG is for a program whose length the variable
# VAR sets: every test run gives it SHORT, and <target>_long runs the whole program once more
# with LONG under the label `long`, for runs of a minute or more (ctest -L long runs them alone,
# ctest -LE long leaves them out). Such programs are many-process stress runs, so both runs are
# serial: other tests beside them would starve their processes and fail them for no fault.
function(kestrio_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENVIRONMENT;LABELS;LONG" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES KESTRIO_TEST ON)
  target_compile_options(${target} PRIVATE ${KESTRIO_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  if(ARG_LONG)
    list(GET ARG_LONG 0 variable)
    list(GET ARG_LONG 1 short)
    list(GET ARG_LONG 2 long)
    set(long_environment ${ARG_ENVIRONMENT} "${variable}=${long}")
    add_test(NAME ${target}_long COMMAND ${target})
    set_tests_properties(${target}_long PROPERTIES
      LABELS long TIMEOUT 1800 RUN_SERIAL ON ENVIRONMENT "${long_environment}")
    list(APPEND ARG_ENVIRONMENT "${variable}=${short}")
  endif()
  set(properties TIMEOUT 600)
  if(ARG_LONG)
    list(APPEND properties RUN_SERIAL ON)
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
