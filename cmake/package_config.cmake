# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it packs: the shared
# library's dependencies, from dpkg-shlibdeps on the built library, as
# CPack finds them for the program.
if(CPACK_GENERATOR STREQUAL "DEB" AND EXISTS "${CPACK_KALO_SHARED_LIBRARY}")
  find_program(kalo_dpkg_shlibdeps dpkg-shlibdeps)
  if(kalo_dpkg_shlibdeps)
    string(RANDOM LENGTH 8 kalo_tag)
    set(kalo_dir "${CPACK_PACKAGE_DIRECTORY}/_shlibdeps_${kalo_tag}")
    file(MAKE_DIRECTORY "${kalo_dir}/debian")
    file(TOUCH "${kalo_dir}/debian/control")
    execute_process(COMMAND ${kalo_dpkg_shlibdeps} -O "${CPACK_KALO_SHARED_LIBRARY}"
                    WORKING_DIRECTORY "${kalo_dir}" OUTPUT_VARIABLE kalo_deps RESULT_VARIABLE kalo_status
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REMOVE_RECURSE "${kalo_dir}")
    if(kalo_status EQUAL 0 AND kalo_deps MATCHES "shlibs:Depends=(.*)")
      set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
    endif()
  endif()
endif()
