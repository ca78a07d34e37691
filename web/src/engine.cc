// The engine of the page's Web Worker: one kalo_run over the C interface,
// its two streams and its looks at the worker's messages handed to the
// worker's script through the imports of engine_imports.js.
#include <emscripten.h>

#include <cstddef>

#include "kalo.h"

namespace {

// What the worker's poll asks for, as bits of its result.
constexpr int ask_flush = 1;     // write the reports found so far
constexpr int ask_progress = 2;  // post the progress text of this node
constexpr int ask_stop = 4;      // the Stop button: end the search as an abort does

kalo_run* run = nullptr;

}  // namespace

// Defined in engine_imports.js.
extern "C" {
void web_write(int stream, const char* bytes, std::size_t n);
int web_poll();  // may yield to the worker's messages first
void web_progress(const char* text, int n);
}

namespace {

void write_out(void*, const char* bytes, std::size_t n) {
    web_write(1, bytes, n);
}

void write_err(void*, const char* bytes, std::size_t n) {
    web_write(2, bytes, n);
}

int poll_worker(void*) {
    int asks = web_poll();
    if (asks & ask_progress) {
        char text[64];
        int n = kalo_progress(run, text, sizeof text);
        web_progress(text, n);
    }
    if (asks & ask_stop) {
        kalo_stop(run);
    }
    return asks & ask_flush;
}

}  // namespace

// Solves the puzzle file held in text[0..n); the exit status, or -1 when
// the run could not be made.
extern "C" EMSCRIPTEN_KEEPALIVE int engine_solve(const char* text, std::size_t n) {
    if (run == nullptr) {
        run = kalo_new();
        if (run == nullptr) {
            return -1;
        }
        kalo_set_output(run, write_out, write_err, nullptr);
        kalo_set_poll(run, poll_worker, nullptr);
    }
    return kalo_solve(run, text, n);
}
