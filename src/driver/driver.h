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
    void (*check_files)() = nullptr;  // verifies the program's own files first (the installed program)
    bool watch_terminal = true;   // a run inside another program leaves the keys to it
    // The program's own run: its output is held for the signal handlers,
    // it attends to them during the search and takes the memory reserve.
    bool program = false;
    solve_options solve;
    uint64_t* nodes_visited = nullptr;  // where to leave the walk's node count (tests, benchmarks)
    run_io* io = nullptr;               // buffers kept from run to run (null: the run makes its own)
    search_control* control = nullptr;  // a caller's stop, progress and solution callback (null: none)
};

// Runs KALO: banner, puzzle, parsing, search.  Returns the exit status.
// Runs at once on several threads share nothing but the trees' read-only
// tables; each is given its own io and control, or makes them.
int run(const run_source& source, const run_streams& streams, const run_options& options);

// `--help` or `--version` as the one argument: its text on standard output,
// and the status; -1 for any other command line.
int answer_info_option(int argc, char** argv);

// The program: `run` on the file that the command line names.
int run_command_line(int argc, char** argv);

// Verifies the program's own files against the manifest installed beside
// it; ends the run through fatal when one is missing or altered.
void check_integrity();

// Makes sure descriptors 0, 1 and 2 are open, so that the puzzle file never
// lands on one of them; a closed standard output then refuses every write.
void guard_standard_fds();

}  // namespace kalo
