// The program driver: the run sequence from the command line to the closing
// line, with every fatal error turned into its message and exit status.
#pragma once

#include <string>

namespace kalo {

// Runs KALO as the program does: banner, command line, puzzle file, parsing,
// search.  Returns the exit status; writes on descriptors 1 and 2.
int run_program(int argc, char** argv);

// Runs the whole pipeline in process on `puzzle` as the puzzle file's
// bytes, with both streams captured (tests, fuzzing).
int run_puzzle_text(const std::string& puzzle, std::string& out_capture, std::string& err_capture);

// Verifies the program's own files against the manifest installed beside
// it; ends the run through fatal when one is missing or altered.
void check_integrity();

// Makes sure descriptors 0, 1 and 2 are open, so that the puzzle file never
// lands on one of them; a closed standard output then refuses every write.
void guard_standard_fds();

}  // namespace kalo
