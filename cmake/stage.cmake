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
# it stale, and the program then refuses to start.

set(kalo_manifest share/kalo/kalo.sha256)

# Companion files: source path relative to the source tree, staged path
# relative to the prefix.
set(kalo_companions README.md share/kalo/README.md)
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/kalo.1)
  list(APPEND kalo_companions docs/kalo.1 share/man/man1/kalo.1)
endif()
file(GLOB_RECURSE kalo_example_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/examples
     ${CMAKE_SOURCE_DIR}/examples/*)
list(SORT kalo_example_files)
foreach(f IN LISTS kalo_example_files)
  list(APPEND kalo_companions examples/${f} share/kalo/examples/${f})
endforeach()

set(kalo_listed bin/kalo)
set(kalo_staged)
set(kalo_companion_sources)
while(kalo_companions)
  list(POP_FRONT kalo_companions from to)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${to}
                     COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${from} ${CMAKE_BINARY_DIR}/${to}
                     DEPENDS ${CMAKE_SOURCE_DIR}/${from}
                     COMMENT "Staging ${to}" VERBATIM)
  list(APPEND kalo_listed ${to})
  list(APPEND kalo_staged ${CMAKE_BINARY_DIR}/${to})
  list(APPEND kalo_companion_sources ${from})
endwhile()

string(REPLACE ";" "|" kalo_listed_arg "${kalo_listed}")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${kalo_manifest}
                   COMMAND ${CMAKE_COMMAND} -DPREFIX=${CMAKE_BINARY_DIR} -DMANIFEST=${kalo_manifest}
                           -DFILES=${kalo_listed_arg} -P ${CMAKE_SOURCE_DIR}/cmake/manifest.cmake
                   DEPENDS kalo ${kalo_staged} ${CMAKE_SOURCE_DIR}/cmake/manifest.cmake
                   COMMENT "Writing the integrity manifest" VERBATIM)
add_custom_target(kalo_stage ALL DEPENDS ${CMAKE_BINARY_DIR}/${kalo_manifest})
