// Test support: runs the whole pipeline in process on a puzzle text and
// hands back both streams and the exit status.
#pragma once

#include <string>

#include "driver/driver.h"

namespace kalo::testing {

struct run_result {
    std::string out;
    std::string err;
    int status;
};

inline run_result run_text(const std::string& puzzle) {
    run_result r;
    r.status = run_puzzle_text(puzzle, r.out, r.err);
    return r;
}

// The error stream of a run that reads `echo` and then stops with `message`.
inline std::string fatal_err(const std::string& echo, const std::string& message) {
    return "KALO 0.91\nParsing...\n" + echo + "\n" + message + "\n";
}

}  // namespace kalo::testing
