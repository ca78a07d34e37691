// The program driver: one run of KALO from its puzzle to the closing line,
// with every fatal error turned into its message and exit status.  The
// command line is a thin shell around `run`; tests, fuzzing and the
// benchmarks call it in process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/io.h"
#include "solve/solve.h"

namespace kalo {

// Where the puzzle comes from: the file at `path`, or the bytes of `text`.
// With neither, the command line did not name one file and the run ends
// with its usage message.
struct run_source {
    const char* path = nullptr;
    const std::string* text = nullptr;
    const char* data = nullptr;  // or these `size` bytes, when text is null
    std::size_t size = 0;
};

// Where the output goes: into the strings given, or the sinks given, or,
// where neither is, to descriptor 1 (standard output) or 2 (the error
// stream).
struct run_streams {
    std::string* out = nullptr;
    std::string* err = nullptr;
    const output_sink* out_sink = nullptr;
    const output_sink* err_sink = nullptr;
};

struct run_options {
    // Run first, before the banner: the program verifies its own files
    // (check_integrity); a run inside another program checks none.
    void (*check_files)() = nullptr;
    bool watch_terminal = true;   // a run inside another program leaves the keys to it
    // The program's own run: its output is held for the signal handlers,
    // it attends to them during the search and takes the memory reserve.
    bool program = false;
    solve_options solve;
    run_io* io = nullptr;               // buffers kept from run to run (null: the run makes its own)
    search_control* control = nullptr;  // a caller's stop, progress and solution callback (null: none)
    uint64_t* solution_count = nullptr; // where the run leaves the count of its solutions, however it ends
};

// Runs KALO: banner, puzzle, parsing, search.  Returns the exit status.
// Runs at once on several threads share nothing but the trees' read-only
// tables; each is given its own io and control, or makes them.
int run(const run_source& source, const run_streams& streams, const run_options& options);

// The banner that every run writes first ("KALO 0.91\n").
inline constexpr const char* banner = "KALO 0.91\n";

// `--help` and `--version`: `text` on standard output, status 0 (1 when it
// cannot be written).  They come before the start-up check and the banner,
// read no file and write nothing else: they answer wherever the program
// starts, a damaged installation included, and a script reads the version
// from standard output alone.
int print_only(const char* text);

// The program: `run` on the file that the command line names, after
// `check_files` (check_integrity: main passes it, so that this file links
// without nettle where the program's own files are not checked).
int run_command_line(int argc, char** argv, void (*check_files)());

// Verifies the program's own files against the manifest installed beside
// it; ends the run through fatal when one is missing or altered.
void check_integrity();

// Makes sure descriptors 0, 1 and 2 are open, so that the puzzle file never
// lands on one of them; a closed standard output then refuses every write.
void guard_standard_fds();

}  // namespace kalo
