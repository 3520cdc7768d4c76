# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the generator into OUT and compares its two files byte for byte with
# the committed ones in COMMITTED.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GENERATOR} ${ARGS} --out ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tonestaff-dictgen failed (${rc})")
endif()
foreach(name danzi.txt cizu.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${COMMITTED}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs from the committed ${COMMITTED}/${name}: run tools/dictgen/regenerate.sh "
                        "and commit the result, or find what made the generator's output change")
  endif()
  message(STATUS "${name}: identical")
endforeach()
