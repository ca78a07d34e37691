# Installs KALO as a relocatable prefix laid out as the staged tree, and
# packs the same tree as a Debian package (`make package`).
#
# The staged files are installed as they are, the manual page already
# compressed.  The manifest is written at install time over the installed
# files, so it matches them whatever the install step did to the program
# (RPATH edits, stripping); it comes last, after every file it lists.

install(TARGETS kalo RUNTIME DESTINATION bin)
foreach(to IN LISTS kalo_staged)
  get_filename_component(to_dir ${to} DIRECTORY)
  install(FILES ${CMAKE_BINARY_DIR}/${to} DESTINATION ${to_dir})
endforeach()
install(CODE "
include(\"${CMAKE_SOURCE_DIR}/cmake/manifest.cmake\")
message(STATUS \"Writing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${kalo_manifest}\")
kalo_write_manifest(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" \"${kalo_manifest}\" ${kalo_listed})
list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${kalo_manifest}\")
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalo)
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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
find_program(kalo_dpkg_shlibdeps dpkg-shlibdeps)
if(kalo_dpkg_shlibdeps)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libc, libstdc++ and nettle, as built against
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
