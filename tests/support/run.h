// Test support: runs the whole pipeline in process on a puzzle text and
// hands back both streams and the exit status.
#pragma once

#include <string>

#include "driver/driver.h"
#include "solve/solve_testing.h"

namespace kalo::testing {

struct run_result {
    std::string out;
    std::string err;
    int status;
    uint64_t nodes = 0;  // nodes of the walk visited
    walk_record walk;    // what the walk did
};

inline run_result run_text(const std::string& puzzle, solve_options solve = {}, solve_switches switches = {}) {
    run_result r;
    run_options options;
    options.watch_terminal = false;
    options.solve = solve;
    solve_testing_use(&switches, &r.walk);
    r.status = run(run_source{nullptr, &puzzle}, run_streams{&r.out, &r.err}, options);
    solve_testing_use(nullptr, nullptr);
    r.nodes = r.walk.nodes_visited;
    return r;
}

}  // namespace kalo::testing
