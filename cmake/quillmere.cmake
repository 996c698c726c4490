# How a folder becomes a library and its tests a test binary. Each folder's CMakeLists.txt holds
#
#   qm_library(qm_core_store_db "${CMAKE_CURRENT_SOURCE_DIR}")
#   target_link_libraries(qm_core_store_db PUBLIC qm_base SQLite::SQLite3)   # only what it may use
#   qm_tests(core_tests qm_core_store_db ${qm_core_store_db_TESTS})
#
# and its parent adds it with add_subdirectory. A new folder also gets its row in
# scripts/check_layers (which folders it may include).
#
# qm_library(<target> <dir> [RECURSE] [PCH <header>...]): a static library of the sources in <dir>
#   (with RECURSE, its subfolders too, except those with a CMakeLists.txt of their own: such a
#   folder is a library of its own); a folder of headers only becomes an interface library. Tests
#   (foo_test.cpp), fuzz targets (foo_fuzz.cpp), test helpers (a "testing/" folder) and a
#   program's main.cpp stay out; the tests are handed back in <target>_TESTS. PCH names heavy
#   headers most of its sources include.
# qm_tests(<binary> <libraries> [<test sources>...]): adds the sources, the folder's test helpers
#   ("testing/" folders here and below, short of folders of their own) and the libraries to the
#   test binary <binary>, which the first call creates; link what only the tests need with
#   `if(TARGET <binary>) target_link_libraries(<binary> PRIVATE ...)`. One binary per layer:
#   base_tests, os_tests, runtime_tests, core_tests, platform_tests, app_tests (the window
#   shell's smoke test, which needs a display, has its own). Every link of a binary repeats the
#   work of linking the libraries below it, so a folder joins its layer's binary.
#
# Both build their sources in unity batches (QM_UNITY, QM_UNITY_BATCH sources a batch): a batch
# compiles its headers once. Names in anonymous namespaces must therefore be unique within a
# folder: rename a clash, never leave a target out. Every test binary reuses one precompiled
# header of the test headers (kTestPch: gtest, json, fmt, spdlog and the standard headers), built
# once with qm_testing (QM_PCH); a library's own PCH list pays only where most of its sources
# include those headers.
#
# qm_fuzz_target(<name> <source> <libraries>...): a libFuzzer target (only with QM_FUZZ, whose
#   tree builds nothing else: `cmake --build build/fuzz --target fuzz_targets`). Its seed corpus,
#   when it has one, is the folder "<name>_seeds" beside its source. scripts/fuzz builds every
#   target and runs each for a given time.
#
# Each test binary runs as QM_TEST_SHARDS shards instead of one process per test: every test
# still runs, but a binary starts a few times instead of hundreds (a start of a test binary costs
# tens of milliseconds here, most of the optimised pass's test time).  Run one test with
# `<binary> --gtest_filter=<Suite.Name>`.

option(QM_UNITY "Build each target in unity batches" ON)
option(QM_PCH "Precompile the test headers once for every test binary" ON)
set(QM_UNITY_BATCH 32 CACHE STRING "Sources per unity batch")
set(QM_TEST_SHARDS 4 CACHE STRING "Shards per test binary")

set(kTestPch
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <fmt/format.h> <spdlog/spdlog.h>
  <algorithm> <expected> <filesystem> <functional> <map> <memory> <optional> <string> <string_view> <vector>)

# The one precompiled header of the test headers, built once with qm_testing and reused by every
# test binary: a binary of its own costs its link, not another compile of gtest and json.
function(qm_test_pch_owner target)
  qm_test_compile_options(${target})
  if(QM_PCH)
    target_precompile_headers(${target} PRIVATE ${kTestPch})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  endif()
endfunction()

# Test code is compiled without optimisation in every build: the code under test keeps its
# build's optimisation, while a test's assertions cost GCC a third of their compile time at -O2
# and half of it at -O1 with the sanitizers, for no gain in what they check. (From a precompiled
# header GCC 12 also no longer knows the standard library's inlined string code for a system
# header and reports its known false out-of-bounds copies when optimising.) In the sanitizer
# build test code keeps AddressSanitizer but not UndefinedBehaviorSanitizer, whose checks are
# about the code under test: that cuts the instrumented tests' compile time by more than a
# quarter.
function(qm_test_compile_options target)
  target_compile_options(${target} PRIVATE -O0 -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  if(QM_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

function(qm_unity target)
  if(QM_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QM_UNITY_BATCH})
  endif()
endfunction()

# Drops from <list_var> the sources under subfolders of <dir> that hold a CMakeLists.txt of their
# own: such a folder is a library of its own.
function(qm_drop_own_libraries list_var dir)
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
  set(kept ${${list_var}})
  foreach(list_file IN LISTS own_lists)
    get_filename_component(sub "${list_file}" DIRECTORY)
    set(remaining "")
    foreach(src IN LISTS kept)
      string(FIND "${src}" "${sub}/" at)
      if(NOT at EQUAL 0)
        list(APPEND remaining "${src}")
      endif()
    endforeach()
    set(kept ${remaining})
  endforeach()
  set(${list_var} ${kept} PARENT_SCOPE)
endfunction()

function(qm_library name dir)
  cmake_parse_arguments(arg "RECURSE" "" "PCH" ${ARGN})
  if(arg_RECURSE)
    file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    qm_drop_own_libraries(all_sources "${dir}")
  else()
    file(GLOB all_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  endif()
  set(sources "")
  set(tests "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND tests "${src}")
    elseif(src MATCHES "_fuzz\\.cpp$" OR src MATCHES "/testing/" OR src MATCHES "/main\\.cpp$" OR src MATCHES "_module\\.cpp$")
      # fuzz targets, test helpers, a program's entry and a loadable module's are built elsewhere
    else()
      list(APPEND sources "${src}")
    endif()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/libs" "${PROJECT_SOURCE_DIR}")
    qm_unity(${name})
    if(arg_PCH AND QM_PCH)
      target_precompile_headers(${name} PRIVATE ${arg_PCH})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/libs" "${PROJECT_SOURCE_DIR}")
  endif()
  set(${name}_TESTS "${tests}" PARENT_SCOPE)
endfunction()

function(qm_tests name libs)
  set(tests ${ARGN})
  if(NOT tests)
    return()
  endif()
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/testing/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp")
  qm_drop_own_libraries(helpers "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT TARGET ${name})
    add_executable(${name})
    target_link_libraries(${name} PRIVATE qm_testing)
    qm_unity(${name})
    qm_test_compile_options(${name})
    if(QM_PCH)
      target_precompile_headers(${name} REUSE_FROM qm_testing)
    endif()
    # A test binary starts once per shard: without position-independent code the loader has no
    # relocations to apply, which is most of an instrumented binary's start.
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_link_options(${name} PRIVATE -no-pie)
    qm_sharded_tests(${name})
  endif()
  target_sources(${name} PRIVATE ${tests} ${helpers})
  target_link_libraries(${name} PRIVATE ${libs})
endfunction()

# OMP_THREAD_LIMIT=1: the text recognition's OpenMP workers spin while they wait, and beside the
# other shards on a busy machine a recognition then took minutes instead of seconds.
function(qm_sharded_tests name)
  math(EXPR last "${QM_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    add_test(NAME "${name}/${number}-of-${QM_TEST_SHARDS}" COMMAND ${name})
    set_tests_properties("${name}/${number}-of-${QM_TEST_SHARDS}" PROPERTIES
      ENVIRONMENT "QM_TEST_BINARY=${name};GTEST_TOTAL_SHARDS=${QM_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};OMP_THREAD_LIMIT=1")
  endforeach()
endfunction()

function(qm_fuzz_target name source)
  add_executable(${name} "${source}")
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARGN})
  get_filename_component(dir "${source}" DIRECTORY)
  set_property(GLOBAL APPEND PROPERTY QM_FUZZ_TARGETS "${name}")
  set_property(GLOBAL APPEND PROPERTY QM_FUZZ_LINES "${name} $<TARGET_FILE:${name}> ${dir}/${name}_seeds")
endfunction()

# The target that builds every fuzz target, and "fuzz_targets.txt" in the build folder: one line
# per target, its name, its program and its seed folder.
function(qm_fuzz_targets_list)
  get_property(targets GLOBAL PROPERTY QM_FUZZ_TARGETS)
  get_property(lines GLOBAL PROPERTY QM_FUZZ_LINES)
  add_custom_target(fuzz_targets DEPENDS ${targets})
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz_targets.txt" CONTENT "${text}\n")
endfunction()
