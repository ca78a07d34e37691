# Fails when the manual page does not render cleanly: any warning of groff
# with every warning category on is a failure, typeset and on a terminal,
# cut into pages as `man kalo | cat` shows it: at nroff's default of 78
# columns, at 80, and narrower and wider.
#
#   cmake -DMAN=docs/kalo.1 -P check_man.cmake
#
# The page holds a table, so it goes through tbl (-t) first.  A table whose
# rows are kept whole across a page break warns where one lands ("table text
# block will not fit on one page"), so the page's table says nokeep.
set(renders "-Tps")
foreach(width IN ITEMS 78 80 60 120)
  list(APPEND renders "-mtty-char -Tutf8 -rLL=${width}n -rLT=${width}n")
endforeach()
foreach(render IN LISTS renders)
  separate_arguments(options UNIX_COMMAND "${render}")
  execute_process(COMMAND groff ${options} -t -man -ww -z ${MAN}
                  RESULT_VARIABLE status ERROR_VARIABLE warnings OUTPUT_QUIET)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff ${render} -t -man on ${MAN} (status ${status}):\n${warnings}")
  endif()
endforeach()
