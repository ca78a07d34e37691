# Fails when the manual page does not render cleanly: any warning of groff
# with every warning category on is a failure.
#
#   cmake -DMAN=docs/kalo.1 -P check_man.cmake
#
# The page holds a table, so it goes through tbl (-t) first.
execute_process(COMMAND groff -t -man -ww -z ${MAN}
                RESULT_VARIABLE status ERROR_VARIABLE warnings OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${MAN} (status ${status}):\n${warnings}")
endif()
