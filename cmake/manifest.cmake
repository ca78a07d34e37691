# Writes the integrity manifest: for each file, given relative to a prefix,
# its SHA-256 digest and its name, one line each, as `sha256sum -c` reads.
#
#   cmake -DPREFIX=dir -DMANIFEST=rel -DFILES=a|b|c -P manifest.cmake
#
# or include() it and call kalo_write_manifest (the install step does).

function(kalo_write_manifest prefix manifest)
  set(text "")
  foreach(name IN LISTS ARGN)
    file(SHA256 "${prefix}/${name}" digest)
    string(APPEND text "${digest}  ${name}\n")
  endforeach()
  file(WRITE "${prefix}/${manifest}" "${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(REPLACE "|" ";" files "${FILES}")
  kalo_write_manifest("${PREFIX}" "${MANIFEST}" ${files})
endif()
