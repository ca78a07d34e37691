# Stages the program's companion files in an install-shaped tree inside the
# build directory and writes the integrity manifest over them, so that the
# program built here checks itself exactly as an installed one does:
#
#   bin/kalo                          the program (built there directly)
#   share/kalo/README.md
#   share/kalo/examples/...
#   share/kalo/kalo.1                 the manual page, as written
#   share/kalo/kalo.sha256            the manifest, written after kalo links
#   share/man/man1/kalo.1.gz          the manual page, compressed } not in
#   share/doc/kalo/copyright          the licence                 } the
#   share/doc/kalo/changelog.gz       the changelog               } manifest
#
# The manifest lists the program and every file it needs beside it, all in
# the program's own folders.  The system's folders share/man and share/doc
# are not among them: a system may leave them out when it installs packages
# (dpkg's path-exclude, as minimal images set it), and the program must run
# all the same.  The copy of the manual page under share/kalo is the one
# the check holds.
#
# The manifest is part of the default target; building `kalo` alone leaves
# it stale, and the program then refuses to start.  install.cmake installs
# the same tree.

set(kalo_manifest share/kalo/kalo.sha256)

set(kalo_listed bin/kalo)  # every file the manifest lists, under the prefix
set(kalo_staged)           # every staged file, under the prefix

# kalo_stage(FROM TO HOW LISTED): stages the source file FROM as TO under the
# prefix, copied (HOW copy) or compressed for good (HOW gzip: -n keeps the
# file's name and time out, so the same page always gives the same bytes).
macro(kalo_stage from to how listed)
  if("${how}" STREQUAL "gzip")
    set(kalo_stage_command sh -c "gzip -9n -c \"$1\" > \"$2\"" sh)
  else()
    set(kalo_stage_command ${CMAKE_COMMAND} -E copy)
  endif()
  get_filename_component(kalo_stage_dir ${CMAKE_BINARY_DIR}/${to} DIRECTORY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${to}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${kalo_stage_dir}
                     COMMAND ${kalo_stage_command} ${CMAKE_SOURCE_DIR}/${from} ${CMAKE_BINARY_DIR}/${to}
                     DEPENDS ${CMAKE_SOURCE_DIR}/${from}
                     COMMENT "Staging ${to}" VERBATIM)
  list(APPEND kalo_staged ${to})
  if(${listed})
    list(APPEND kalo_listed ${to})
  endif()
endmacro()

kalo_stage(README.md share/kalo/README.md copy TRUE)
kalo_stage(docs/kalo.1 share/kalo/kalo.1 copy TRUE)
file(GLOB_RECURSE kalo_example_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/examples
     ${CMAKE_SOURCE_DIR}/examples/*)
list(FILTER kalo_example_files EXCLUDE REGEX "^(api|python)/")  # the library's and the module's documentation
list(SORT kalo_example_files)
foreach(f IN LISTS kalo_example_files)
  kalo_stage(examples/${f} share/kalo/examples/${f} copy TRUE)
endforeach()
kalo_stage(docs/kalo.1 share/man/man1/kalo.1.gz gzip FALSE)
kalo_stage(LICENSE share/doc/kalo/copyright copy FALSE)
kalo_stage(docs/changelog share/doc/kalo/changelog.gz gzip FALSE)

list(TRANSFORM kalo_staged PREPEND ${CMAKE_BINARY_DIR}/ OUTPUT_VARIABLE kalo_staged_paths)
string(REPLACE ";" "|" kalo_listed_arg "${kalo_listed}")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${kalo_manifest}
                   COMMAND ${CMAKE_COMMAND} -DPREFIX=${CMAKE_BINARY_DIR} -DMANIFEST=${kalo_manifest}
                           -DFILES=${kalo_listed_arg} -P ${CMAKE_SOURCE_DIR}/cmake/manifest.cmake
                   DEPENDS kalo ${kalo_staged_paths} ${CMAKE_SOURCE_DIR}/cmake/manifest.cmake
                   COMMENT "Writing the integrity manifest" VERBATIM)
add_custom_target(kalo_stage ALL DEPENDS ${CMAKE_BINARY_DIR}/${kalo_manifest})

include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
