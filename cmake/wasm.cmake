# The WebAssembly core's own program (included by CMakeLists.txt under
# em++): `run` on the file named by its one argument, read through node's
# file system, for the smoke test of make wasm-core (tests/wasm/smoke.sh).
# One .js file with the wasm inlined: this node would fetch a separate one
# by a URL, which a path is not.
add_executable(kalo_wasm tests/wasm/run_file.cc)
target_link_libraries(kalo_wasm PRIVATE kalo_driver kalo_warnings)
target_link_options(kalo_wasm PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sSINGLE_FILE=1
                    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
