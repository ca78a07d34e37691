# Stages the program's companion files in an install-shaped tree inside the
# build directory and writes the integrity manifest over them, so that the
# program built here checks itself exactly as an installed one does:
#
#   bin/kalo                        the program (built there directly)
#   share/kalo/README.md
#   share/kalo/examples/...
#   share/man/man1/kalo.1
#   share/kalo/kalo.sha256          the manifest, written after kalo links
#
# The manifest is part of the default target; building `kalo` alone leaves
# it stale, and the program then refuses to start.  install.cmake installs
# the same tree.

set(kalo_manifest share/kalo/kalo.sha256)

# Companion files in pairs: the path in the source tree, the path under the
# prefix.
set(kalo_companions README.md share/kalo/README.md docs/kalo.1 share/man/man1/kalo.1)
file(GLOB_RECURSE kalo_example_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/examples
     ${CMAKE_SOURCE_DIR}/examples/*)
list(SORT kalo_example_files)
foreach(f IN LISTS kalo_example_files)
  list(APPEND kalo_companions examples/${f} share/kalo/examples/${f})
endforeach()

set(kalo_listed bin/kalo)  # every file the manifest lists, under the prefix
set(kalo_staged)
set(pairs ${kalo_companions})
while(pairs)
  list(POP_FRONT pairs from to)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${to}
                     COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${from} ${CMAKE_BINARY_DIR}/${to}
                     DEPENDS ${CMAKE_SOURCE_DIR}/${from}
                     COMMENT "Staging ${to}" VERBATIM)
  list(APPEND kalo_listed ${to})
  list(APPEND kalo_staged ${CMAKE_BINARY_DIR}/${to})
endwhile()

string(REPLACE ";" "|" kalo_listed_arg "${kalo_listed}")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${kalo_manifest}
                   COMMAND ${CMAKE_COMMAND} -DPREFIX=${CMAKE_BINARY_DIR} -DMANIFEST=${kalo_manifest}
                           -DFILES=${kalo_listed_arg} -P ${CMAKE_SOURCE_DIR}/cmake/manifest.cmake
                   DEPENDS kalo ${kalo_staged} ${CMAKE_SOURCE_DIR}/cmake/manifest.cmake
                   COMMENT "Writing the integrity manifest" VERBATIM)
add_custom_target(kalo_stage ALL DEPENDS ${CMAKE_BINARY_DIR}/${kalo_manifest})

include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
