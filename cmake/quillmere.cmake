# Every library keeps its sources and their tests side by side: foo.cpp, foo_test.cpp.
# A library's tests build into one binary so linking stays cheap.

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

# qm_library(<target> <dir> [RECURSE]): a static library of the sources in <dir> (and, with
# RECURSE, its subfolders, except those with a CMakeLists.txt of their own). Tests, fuzz targets
# and test helpers ("testing/") are left out; the tests are handed back in <target>_TESTS.
function(qm_library name dir)
  cmake_parse_arguments(arg "RECURSE" "" "" ${ARGN})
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
    elseif(src MATCHES "_fuzz\\.cpp$" OR src MATCHES "/testing/")
      # fuzz targets and test helpers are built elsewhere
    else()
      list(APPEND sources "${src}")
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/libs" "${PROJECT_SOURCE_DIR}")
  set(${name}_TESTS "${tests}" PARENT_SCOPE)
endfunction()

# Test helpers live in a folder named "testing" under a library and link into its tests only.
function(qm_tests name lib)
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/testing/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp")
  qm_drop_own_libraries(helpers "${CMAKE_CURRENT_SOURCE_DIR}")
  set(tests ${ARGN})
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests} ${helpers})
  target_link_libraries(${name} PRIVATE ${lib} qm_test_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QM_TEST_BINARY=${name}")
endfunction()
