// The program driver: one run of KALO from its puzzle to the closing line,
// with every fatal error turned into its message and exit status.  The
// command line is a thin shell around `run`; tests, fuzzing and the
// benchmarks call it in process.
#pragma once

#include <cstdint>
#include <string>

#include "solve/solve.h"

namespace kalo {

// Where the puzzle comes from: the file at `path`, or the bytes of `text`.
// With neither, the command line did not name one file and the run ends
// with its usage message.
struct run_source {
    const char* path = nullptr;
    const std::string* text = nullptr;
};

// Where the output goes: into the strings given, or, where one is null, to
// descriptor 1 (standard output) or 2 (the error stream).
struct run_streams {
    std::string* out = nullptr;
    std::string* err = nullptr;
};

struct run_options {
    // Run first, before the banner: the program verifies its own files
    // (check_integrity); a run inside another program checks none.
    void (*check_files)() = nullptr;
    bool watch_terminal = true;   // a run inside another program leaves the keys to it
    solve_options solve;
    uint64_t* nodes_visited = nullptr;  // where to leave the walk's node count (tests, benchmarks)
};

// Runs KALO: banner, puzzle, parsing, search.  Returns the exit status.
int run(const run_source& source, const run_streams& streams, const run_options& options);

// `--help` and `--version` as the whole argument: their text on standard
// output and the status; -1 for any other argument.
int answer_info_option(const char* arg);

// The program: `run` on the file that the command line names.
int run_command_line(int argc, char** argv);

// Verifies the program's own files against the manifest installed beside
// it; ends the run through fatal when one is missing or altered.
void check_integrity();

// Makes sure descriptors 0, 1 and 2 are open, so that the puzzle file never
// lands on one of them; a closed standard output then refuses every write.
void guard_standard_fds();

}  // namespace kalo
