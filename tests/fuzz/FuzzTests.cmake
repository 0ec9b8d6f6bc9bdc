# Every fuzz target is built with clang in a build of its own, then each runs a few seconds on
# its seeds: a target that no longer builds, or that fails at once, fails the tests. They run
# alone: the clang build and the sanitized runs would starve the tests that wait on real time.
set(FUZZ_BUILD ${PROJECT_BINARY_DIR}/fuzz)
set(FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs in the tests")
add_test(NAME fuzz_build COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/build.sh ${FUZZ_BUILD})
set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP fuzz_targets TIMEOUT 1800 RUN_SERIAL TRUE)
foreach(run cp949 jet:provider settings:ini settings:registry soap:wsdl soap:answer
        workbook:xls workbook:xlsx workbook:biff)
  string(REPLACE ":" ";" parts ${run})
  list(GET parts 0 folder)
  list(LENGTH parts count)
  set(mode "")
  set(name fuzz_${folder})
  if(count GREATER 1)
    list(GET parts 1 mode)
    set(name fuzz_${folder}_${mode})
  endif()
  add_test(NAME ${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/${folder}/run.sh ${FUZZ_BUILD} ${FUZZ_SECONDS} ${mode})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED fuzz_targets
                       ENVIRONMENT "TOLVEX_FUZZ_BUILT=1" TIMEOUT 300 RUN_SERIAL TRUE)
endforeach()
