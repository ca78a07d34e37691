# Installs KALO as a relocatable prefix laid out as the staged tree, with
# the library (library.cmake), and packs them as Debian splits them
# (`make package`): `kalo` (the program and its files), `libkalo0` (the
# shared library) and `libkalo-dev` (header, static library, pkg-config
# file, the .so link and kalo(3)).
#
# The staged files are installed as they are, the manual page already
# compressed.  The manifest is written at install time over the installed
# files, so it matches them whatever the install step did to the program
# (RPATH edits, stripping); it comes last, after every file it lists.

install(TARGETS kalo RUNTIME DESTINATION bin COMPONENT program)
foreach(to IN LISTS kalo_staged)
  get_filename_component(to_dir ${to} DIRECTORY)
  install(FILES ${CMAKE_BINARY_DIR}/${to} DESTINATION ${to_dir} COMPONENT program)
endforeach()
install(CODE "
include(\"${CMAKE_SOURCE_DIR}/cmake/manifest.cmake\")
message(STATUS \"Writing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${kalo_manifest}\")
kalo_write_manifest(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" \"${kalo_manifest}\" ${kalo_listed})
list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${kalo_manifest}\")
" COMPONENT program)

# Each library package has its own copyright and changelog, as Debian wants.
foreach(c IN ITEMS library dev python)
  set(pkg ${kalo_package_${c}})
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/${pkg} RENAME copyright COMPONENT ${c})
  install(FILES ${CMAKE_BINARY_DIR}/share/doc/kalo/changelog.gz DESTINATION share/doc/${pkg} COMPONENT ${c})
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/share/man/man3/kalo.3.gz DESTINATION share/man/man3 COMPONENT dev)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Each package's extended description; CPack puts the summary before it.
set(CPACK_COMPONENTS_ALL program library dev python)
set(CPACK_PACKAGE_NAME kalo)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kalo)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${kalo_package_library})
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${kalo_package_dev})
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${kalo_package_python})
set(CPACK_DEBIAN_PACKAGE_SOURCE kalo)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "\
libkalo solves puzzles such as SEND+MORE=MONEY, in which every letter
stands for a different decimal digit, from inside another program, through
a small C interface.  Several puzzles may be solved at once on several
threads, and each gives the same bytes as the kalo program.
.
This package holds the shared library.")
set(CPACK_DEBIAN_DEV_DESCRIPTION "\
libkalo solves puzzles such as SEND+MORE=MONEY, in which every letter
stands for a different decimal digit, from inside another program, through
a small C interface.
.
This package holds the header, the static library, the pkg-config file and
the manual page kalo(3).")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${kalo_package_library} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, ${kalo_package_library} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "\
The Python module kalo solves puzzles such as SEND+MORE=MONEY, in which
every letter stands for a different decimal digit, through libkalo: every
solution, their number or the one solution of a puzzle, and a solver with
the library's streams, callbacks, progress, stop and threads.  The search
runs without the GIL, so threads solve at once.
.
python3 -m kalo check FILE tells for each puzzle of a file whether it has
no solution, one (and which) or more.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
# The shared library's control files: its shlibs, and the ldconfig trigger
# (written here: CPack's own would call ldconfig from a maintainer script).
file(WRITE ${CMAKE_BINARY_DIR}/package-control/shlibs
     "libkalo 0 ${kalo_package_library} (>= ${PROJECT_VERSION})\n")
file(WRITE ${CMAKE_BINARY_DIR}/package-control/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/package-control/shlibs ${CMAKE_BINARY_DIR}/package-control/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The library's dependencies are found by dpkg-shlibdeps at packing time
# (package_config.cmake), since CPack's own search would also add the
# maintainer scripts.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_KALO_SHARED_LIBRARY ${CMAKE_BINARY_DIR}/lib/libkalo.so.${PROJECT_VERSION})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package_config.cmake)
set(CPACK_PACKAGE_VENDOR "KALO developers")
set(CPACK_PACKAGE_CONTACT "KALO developers <kalo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "solver for digit puzzles of the cryptarithm kind")
# The extended description: CPack writes each line as it stands (an empty
# line parts paragraphs), so keep them under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
KALO solves puzzles such as SEND+MORE=MONEY, in which every letter stands
for a different decimal digit.  A puzzle file lists conditions that compare
expressions of number words with the operators + - * / % and parentheses,
in 32-bit integer arithmetic.

KALO checks the file against the puzzle grammar, walks every assignment of
distinct digits to the letters with early pruning, and prints every
solution with the conditions rewritten in digits.  A key pressed during a
long search shows how far it has come and offers to stop it.")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
find_program(kalo_dpkg_shlibdeps dpkg-shlibdeps)
if(kalo_dpkg_shlibdeps)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libc, libstdc++ and nettle, as built against
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
