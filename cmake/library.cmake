# libkalo: the C interface (include/kalo.h) over the same modules as the
# program, as a shared library (libkalo.so.0, exporting only kalo_*: the
# modules are compiled with hidden visibility, and a version script holds
# the rest back) and a static one, with a pkg-config file.
#
# The program does not link it: it is its own static link of the modules,
# so its start-up loads no library of ours.

set(kalo_library_objects)
foreach(m IN LISTS kalo_library_modules)
  list(APPEND kalo_library_objects $<TARGET_OBJECTS:${m}>)
endforeach()

set(kalo_library_map ${CMAKE_SOURCE_DIR}/src/lib/kalo.map)
add_library(kalo_shared SHARED ${kalo_library_objects})
target_link_libraries(kalo_shared PRIVATE Threads::Threads)
target_link_options(kalo_shared PRIVATE -Wl,--version-script=${kalo_library_map} -Wl,-z,defs)
set_target_properties(kalo_shared PROPERTIES OUTPUT_NAME kalo SOVERSION 0 VERSION ${PROJECT_VERSION}
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib LINK_DEPENDS ${kalo_library_map})

if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT KALO_SANITIZE AND NOT KALO_TSAN AND NOT KALO_FUZZ)
  target_link_options(kalo_shared PRIVATE -s)  # as the program is: no symbols beyond the interface's
endif()

set(kalo_package_library libkalo0)
set(kalo_package_dev libkalo-dev)

add_library(kalo_static STATIC ${kalo_library_objects})
set_target_properties(kalo_static PROPERTIES OUTPUT_NAME kalo ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# Debian's multiarch folder where CMake knows it (lib/x86_64-linux-gnu).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(kalo_libdir lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(kalo_libdir lib)
endif()

# The pkg-config file names the prefix it is installed under, so it is
# written at install time (as the manifest is), from kalo.pc.in.  A static
# link also needs the C++ runtime and the threads.
configure_file(${CMAKE_SOURCE_DIR}/cmake/kalo.pc.in ${CMAKE_BINARY_DIR}/kalo.pc.in @ONLY)

install(TARGETS kalo_shared LIBRARY DESTINATION ${kalo_libdir} COMPONENT library NAMELINK_SKIP)
install(TARGETS kalo_shared LIBRARY DESTINATION ${kalo_libdir} COMPONENT dev NAMELINK_ONLY)
install(TARGETS kalo_static ARCHIVE DESTINATION ${kalo_libdir} COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/include/kalo.h DESTINATION include COMPONENT dev)
install(CODE "
set(kalo_pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${kalo_libdir}/pkgconfig/kalo.pc\")
message(STATUS \"Writing: \${kalo_pc}\")
file(READ \"${CMAKE_BINARY_DIR}/kalo.pc.in\" text)
string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" text \"\${text}\")
file(WRITE \"\${kalo_pc}\" \"\${text}\")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${kalo_libdir}/pkgconfig/kalo.pc\")
" COMPONENT dev)

# kalo(3), compressed as the program's page is, and the example program.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/share/man/man3/kalo.3.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/man/man3
                   COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/docs/kalo.3
                           ${CMAKE_BINARY_DIR}/share/man/man3/kalo.3.gz
                   DEPENDS ${CMAKE_SOURCE_DIR}/docs/kalo.3 COMMENT "Staging share/man/man3/kalo.3.gz" VERBATIM)
add_custom_target(kalo_library_page ALL DEPENDS ${CMAKE_BINARY_DIR}/share/man/man3/kalo.3.gz)
install(FILES ${CMAKE_SOURCE_DIR}/examples/api/unique.c DESTINATION share/doc/${kalo_package_dev}/examples
        COMPONENT dev)

# The Python module (python/kalo, pure Python over libkalo.so.0 through
# ctypes) where Debian's Python 3 finds it, and its example.
set(kalo_package_python python3-kalo)
file(GLOB kalo_python_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/kalo/*.py)
install(FILES ${kalo_python_sources} DESTINATION lib/python3/dist-packages/kalo COMPONENT python)
install(FILES ${CMAKE_SOURCE_DIR}/examples/python/make_puzzles.py
        DESTINATION share/doc/${kalo_package_python}/examples COMPONENT python)
