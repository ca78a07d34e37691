// Inside the solver: what the walk (search.cc) and the parallel walk
// (parallel.cc) share.  A worker's walk keeps the assignments of its part's
// solutions in the part; the writer turns them into reports in walk order.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "solve/solve.h"

namespace kalo {

struct walk_part;
struct parallel_walk;

// One thread of the parallel walk.  Aligned so that no two workers, and no
// worker and the writer, share a cache line they write.
struct alignas(64) walk_worker {
    walk own;                         // its digit slots, form values, counters, report template
    parallel_walk* owner = nullptr;
    walk_part* part = nullptr;        // the part it walks
    uint8_t* records = nullptr;       // that part's solutions: var_count digits each
    uint32_t found = 0;               // solutions of the part so far
    std::atomic<uint32_t>* published = nullptr;  // found, for the writer
    const std::atomic<int>* pause = nullptr;     // set: stop at the next node
    // Its text buffers: a worker writes reports into its own, which stay in
    // its cache when the writer hands them back.
    std::vector<std::unique_ptr<char[]>> texts;
    std::vector<char*> free_texts;    // under the parallel walk's lock
    bool started = false;
    pthread_t thread{};
};

// At a worker's node with `pause` set: waits until the writer has dealt with
// the key, or leaves the walk (walk_stopped) when it is called off.
void worker_pause(walk_worker& worker);
struct walk_stopped {};

// A complete assignment at a worker's leaf.
inline void worker_record(walk_worker& worker, const int16_t* slots, int var_count) {
    uint8_t* r = worker.records + static_cast<std::size_t>(worker.found) * static_cast<std::size_t>(var_count);
    for (int k = 0; k < var_count; k++) {
        r[k] = static_cast<uint8_t>(slots[k]);
    }
    worker.found++;
    worker.published->store(worker.found, std::memory_order_release);
}

// The walks that the parallel walk runs, from search.cc.  walk_top walks
// the nodes above `split` on the program's thread and hands each child at
// `split` (its slots and form values in `w`) to at_split instead of walking
// it; walk_direct walks a node's subtree as the single-threaded walk does;
// walk_part a worker's part, from its entry node at `split`.
void walk_top(const plan& order, walk& w, int split, void (*at_split)(void*), void* context);
void walk_direct(const plan& order, walk& w, int depth);
void walk_part_at(const plan& order, walk_worker& worker, int split);

// The parallel walk of the whole tree (parallel.cc); false when it is not
// worth it (too few letters), and nothing was walked.
bool parallel_search(const plan& order, walk& w, const solve_options& options);

// Whether the tests asked to hand the walk out from its first subtree on
// (solve_testing.h).
bool hand_off_at_once();

}  // namespace kalo
