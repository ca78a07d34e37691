# Installs KALO as a relocatable prefix laid out as the staged tree, and
# packs the same tree as a Debian package (`make package`).
#
# The manifest is written at install time over the installed files, so it
# matches them whatever the install step did to the program (RPATH edits,
# stripping); it comes last, after every file it lists.

install(TARGETS kalo RUNTIME DESTINATION bin)
set(pairs ${kalo_companions})
while(pairs)
  list(POP_FRONT pairs from to)
  get_filename_component(to_dir ${to} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${from} DESTINATION ${to_dir})
endwhile()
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
set(CPACK_PACKAGE_DESCRIPTION
    "KALO reads a puzzle of conditions over number words such as SEND+MORE=MONEY, where every letter stands for a different digit, and prints every assignment of digits under which all conditions hold.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
find_program(kalo_dpkg_shlibdeps dpkg-shlibdeps)
if(kalo_dpkg_shlibdeps)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libc, libstdc++ and nettle, as built against
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
