// The engine of the page's Web Worker: one kalo_run over the C interface,
// its two streams, its first solutions and its looks at the worker's
// messages handed to the worker's script through the imports of
// engine_imports.js.
#include <emscripten.h>

#include <cstddef>

#include "kalo.h"

namespace {

// What the worker's poll asks for, as bits of its result; the bits from
// looks_shift on count the looks to let pass before it is asked again.  Two
// are the library's own, passed on as they are.  The worker takes these
// from here (web/build.mjs): one a line, a number or a KALO_ name.
constexpr int ask_flush = KALO_POLL_FLUSH;  // write the reports found so far
constexpr int ask_soon = KALO_POLL_SOON;    // nodes are slow: look at every node from now on
constexpr int ask_progress = 4;             // post the progress text of this node
constexpr int ask_stop = 8;                 // the Stop button: end the search as an abort does
constexpr int looks_shift = 4;
static_assert(((ask_flush | ask_soon) & (ask_progress | ask_stop)) == 0 && (ask_progress & ask_stop) == 0 &&
                  (ask_flush | ask_soon | ask_progress | ask_stop) < (1 << looks_shift),
              "the asks are bits of their own, below the count of looks");

kalo_run* run = nullptr;
int looks_to_pass = 0;  // slow nodes: looks that return without asking the worker
unsigned long solutions_found = 0;  // the number of the last solution of this solve
unsigned long solutions_shown = 0;  // the solutions handed to the worker, from the first

}  // namespace

// Defined in engine_imports.js.
extern "C" {
void web_write(int stream, const char* bytes, std::size_t n);
int web_poll();  // may yield to the worker's messages first
void web_progress(const char* text, int n);
void web_solution(unsigned long number, const char* letters, const unsigned char* digits, int count);
}

namespace {

void write_out(void*, const char* bytes, std::size_t n) {
    web_write(1, bytes, n);
}

void write_err(void*, const char* bytes, std::size_t n) {
    web_write(2, bytes, n);
}

// Every solution is counted; only the first solutions_shown go out of the
// wasm, so that a search of millions of solutions makes no call per
// solution.  (Measured in headless Chromium from the click on Solve to the
// status, medians of 15 runs of each build alternated, load near 10:
// ABCDEFGHIJ=ABCDEFGHIJ, 3,628,800 solutions, 562 ms against 736 ms with
// every solution handed to the worker, which keeps the first; 249 ms with
// no solution callback at all, the price of counting through it.
// ABCDEFGHIJ%9973=0, 351 solutions in a long walk: 154, 126 and 121 ms,
// within the noise.)
void take_solution(void*, unsigned long number, const char* letters, const unsigned char* digits, int count) {
    solutions_found = number;
    if (number <= solutions_shown) {
        web_solution(number, letters, digits, count);
    }
}

// Where nodes are slow, the walk looks at every node and the worker is
// asked at every so many looks, about every 10 ms (worker.js): a cheap
// count here, no call out of the wasm.
int poll_worker(void*) {
    if (looks_to_pass > 0) {
        looks_to_pass--;
        return KALO_POLL_SOON;
    }
    int asks = web_poll();
    looks_to_pass = asks >> looks_shift;
    if (asks & ask_progress) {
        char text[64];
        int n = kalo_progress(run, text, sizeof text);
        web_progress(text, n);
    }
    if (asks & ask_stop) {
        kalo_stop(run);
    }
    return asks & (ask_flush | ask_soon);
}

}  // namespace

// Solves the puzzle file held in text[0..n), handing out its first `shown`
// solutions; the exit status, or -1 when the run could not be made.
extern "C" EMSCRIPTEN_KEEPALIVE int engine_solve(const char* text, std::size_t n, unsigned long shown) {
    if (run == nullptr) {
        run = kalo_new();
        if (run == nullptr) {
            return -1;
        }
        kalo_set_output(run, write_out, write_err, nullptr);
        kalo_set_poll(run, poll_worker, nullptr);
        kalo_set_solution(run, take_solution, nullptr);
        kalo_set_threads(run, 0);  // every core the worker has: its one thread
    }
    looks_to_pass = 0;
    solutions_found = 0;
    solutions_shown = shown;
    return kalo_solve(run, text, n);
}

// The solutions of the last solve: all of them, also those whose reports
// the page does not show.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned long engine_solutions() {
    return solutions_found;
}
