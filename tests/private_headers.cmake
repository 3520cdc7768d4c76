# SPDX-License-Identifier: GPL-3.0-or-later
# A header named *_p.h belongs to the folder it lives in: only the sources
# beside it may include it. Everything else goes through the public headers,
# so a module's inside can change without its callers noticing.
# Run as: cmake -DROOT=<source dir> -P private_headers.cmake
# The one reader from outside allowed is bench/pitch_shifters.cpp, an
# optional study that feeds the speech's own internals to other pitch
# shifters; nothing shipped or tested links it.
file(GLOB_RECURSE sources RELATIVE "${ROOT}"
     "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/tools/*.h" "${ROOT}/tools/*.cpp"
     "${ROOT}/tests/*.h" "${ROOT}/tests/*.cpp" "${ROOT}/fuzz/*.cpp" "${ROOT}/bench/*.cpp")
list(FILTER sources EXCLUDE REGEX "node_modules/|^bench/pitch_shifters\\.cpp$")
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${ROOT}/${source}" includes REGEX "^#include \"[^\"]*_p\\.h\"")
  get_filename_component(dir "${source}" DIRECTORY)
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
    get_filename_component(header_dir "src/${header}" DIRECTORY)
    get_filename_component(tools_dir "tools/${header}" DIRECTORY)
    if(NOT dir STREQUAL header_dir AND NOT dir STREQUAL tools_dir)
      string(APPEND faults "  ${source} includes ${header}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "private headers included from outside their folder:\n${faults}")
endif()
