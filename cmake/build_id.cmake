# Writes the source of `qm::app::build_id()`: the commit the program is built from ("-modified"
# when the work tree differs from it), or "unknown" outside a git checkout. The file is rewritten
# only when its text changes, so an unchanged build relinks nothing.
#   cmake -DSOURCE_DIR=<tree> -DOUT=<file> -DBUILD_TYPE=<type> -P build_id.cmake
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE found)
if(NOT found EQUAL 0 OR commit STREQUAL "")
  set(commit "unknown")
else()
  execute_process(COMMAND git -C "${SOURCE_DIR}" diff --quiet HEAD -- RESULT_VARIABLE differs ERROR_QUIET)
  if(NOT differs EQUAL 0)
    string(APPEND commit "-modified")
  endif()
endif()
if(BUILD_TYPE STREQUAL "")
  set(BUILD_TYPE "default")
endif()
set(text "// Made by cmake/build_id.cmake at build time.\n#include \"app/startup/build_id.h\"\n\nnamespace qm::app {\n\nconst char* build_id() { return \"${commit}, ${BUILD_TYPE}\"; }\n\n}  // namespace qm::app\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
