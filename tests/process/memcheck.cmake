# The program under valgrind's memcheck: the default count found, unreadable input (status 3)
# and unwritable output (status 4), each with no error that memcheck reports. valgrind's own
# verdict is status 99, told apart from the program's statuses.
#   cmake -DVALGRIND=... -DQELVARIS=... -DWORK_DIR=... -P memcheck.cmake
set(memcheck ${VALGRIND} -q --error-exitcode=99 --leak-check=full ${QELVARIS})
set(input ${WORK_DIR}/memcheck-input.txt)
file(WRITE ${input} "1953/09/21\n")

# memcheck_run(NAME STATUS INPUT OUTPUT): runs the program on INPUT with standard output to
# OUTPUT, and fails unless it ends with STATUS; the output is left in NAME_output.
function(memcheck_run name want_status input output)
  execute_process(COMMAND ${memcheck} INPUT_FILE ${input} OUTPUT_FILE ${output}
                  ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status STREQUAL want_status)
    message(FATAL_ERROR "${name}: status ${status}, not ${want_status}\n${errors}")
  endif()
  message(STATUS "${name}: status ${status}, memcheck clean")
endfunction()

set(output ${WORK_DIR}/memcheck-output.txt)
memcheck_run("the default count" 0 ${input} ${output})
file(READ ${output} found)
if(NOT found MATCHES "第 417 位")
  message(FATAL_ERROR "the default count: the result line is missing\n${found}")
endif()
# A directory as standard input cannot be read.
memcheck_run("unreadable input" 3 ${WORK_DIR} ${output})
memcheck_run("full output" 4 ${input} /dev/full)
