// The C interface (include/kalo.h): a handle that owns one run's output
// buffers and its search control, over the same `run` as the program.
#include "kalo.h"

#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "common/io.h"
#include "driver/driver.h"
#include "solve/solve.h"

struct kalo_run {
    kalo::run_io io;
    kalo::search_control control;
    kalo::output_sink out;  // the caller's functions; none: dropped
    kalo::output_sink err;
    kalo_solution_fn solution = nullptr;
    void* solution_context = nullptr;
    // The solution callback of the solve under way, as it was set when the
    // solve began: a setter takes effect at the next solve.
    kalo_solution_fn telling = nullptr;
    void* telling_context = nullptr;
    int (*poll)(void*) = nullptr;
    void* poll_context = nullptr;
    int threads = 1;
    unsigned long limit = 0;  // kalo_set_limit
    bool reports = true;      // kalo_set_reports
    std::atomic<unsigned long> count{0};  // kalo_count: the last solve's solutions
};

namespace {

using kalo::search_control;

// The solution as the search gives it, to the caller's function.
void tell(void* context, uint64_t number, const uint8_t* letters, const uint8_t* digits, int count) {
    auto* run = static_cast<kalo_run*>(context);
    run->telling(run->telling_context, static_cast<unsigned long>(number), reinterpret_cast<const char*>(letters),
                 digits, count);
}

// The cores the process may run on.  The WebAssembly core runs on its one
// thread, and its C library has no CPU sets.
int every_core() {
#ifdef __EMSCRIPTEN__
    return 1;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    int n = CPU_COUNT(&set);
    return n < 1 ? 1 : n > kalo::max_threads ? kalo::max_threads : n;
#endif
}

// What a solve returns without a run: the status of exhausted memory, which
// is why kalo_new gave none.
constexpr int no_run_status = 2;

// Without report text the error stream carries a failed solve's message
// alone: the run writes it into this tail, whose last line is passed on.
struct err_tail {
    char text[256];
    std::size_t n = 0;
};

void keep_tail(void* context, const char* bytes, std::size_t n) {
    auto* t = static_cast<err_tail*>(context);
    if (n >= sizeof t->text) {
        bytes += n - sizeof t->text;
        n = sizeof t->text;
    }
    if (t->n + n > sizeof t->text) {
        std::size_t drop = t->n + n - sizeof t->text;
        std::memmove(t->text, t->text + drop, t->n - drop);
        t->n -= drop;
    }
    std::memcpy(t->text + t->n, bytes, n);
    t->n += n;
}

// The message at the end of the tail, "MESSAGE\n", to the caller's sink.
void pass_message(const err_tail& t, const kalo::output_sink& err) {
    std::size_t end = t.n;
    while (end > 0 && t.text[end - 1] == '\n') {
        end--;
    }
    std::size_t start = end;
    while (start > 0 && t.text[start - 1] != '\n') {
        start--;
    }
    if (err.write != nullptr && end > start) {
        err.write(err.context, t.text + start, end - start + 1);  // with its line end
    }
}

int solve_source(kalo_run* run, const kalo::run_source& source) {
    search_control& c = run->control;
    c.stop.store(false, std::memory_order_relaxed);
    c.own_hint.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> guard(c.progress_lock);
        c.progress_wanted.store(false, std::memory_order_relaxed);
    }
    run->telling = run->solution;
    run->telling_context = run->solution_context;
    c.on_solution = run->telling != nullptr ? tell : nullptr;
    c.solution_context = run;
    c.poll = run->poll;
    c.poll_context = run->poll_context;
    kalo::run_options options;
    options.watch_terminal = false;
    options.solve.threads = run->threads;
    options.solve.limit = run->limit;
    options.solve.reports = run->reports;
    options.io = &run->io;
    options.control = &c;
    uint64_t count = 0;
    options.solution_count = &count;
    kalo::run_streams streams;
    streams.out_sink = &run->out;
    streams.err_sink = &run->err;
    err_tail tail;
    kalo::output_sink tail_sink;
    if (!run->reports) {
        tail_sink.write = keep_tail;
        tail_sink.context = &tail;
        streams.err_sink = &tail_sink;
    }
    run->count.store(0, std::memory_order_relaxed);
    int status = kalo::run(source, streams, options);
    run->count.store(static_cast<unsigned long>(count), std::memory_order_relaxed);
    if (!run->reports && status != 0) {
        pass_message(tail, run->err);
    }
    return status;
}

}  // namespace

extern "C" {

// The handle comes from malloc: a failed operator new throws, nothrow or
// not, and where the exception finds no memory either the process ends.
static_assert(alignof(kalo_run) <= alignof(std::max_align_t), "malloc's memory holds a kalo_run");

kalo_run* kalo_new(void) {
    void* place = std::malloc(sizeof(kalo_run));
    if (place == nullptr) {
        return nullptr;
    }
    auto* run = new (place) kalo_run;
    if (!kalo::io_start(run->io, run->out, run->err)) {  // makes the buffers once
        kalo_free(run);
        return nullptr;
    }
    return run;
}

void kalo_free(kalo_run* run) {
    if (run != nullptr) {
        run->~kalo_run();
        std::free(run);
    }
}

// Every call takes a NULL run (kalo_new's answer when memory is short): a
// solve returns the status of exhausted memory, the others do nothing.
void kalo_set_output(kalo_run* run, kalo_write_fn out, kalo_write_fn err, void* ctx) {
    if (run == nullptr) {
        return;
    }
    run->out = kalo::output_sink{};
    run->err = kalo::output_sink{};
    run->out.write = out;
    run->out.context = ctx;
    run->err.write = err;
    run->err.context = ctx;
}

void kalo_set_solution(kalo_run* run, kalo_solution_fn fn, void* ctx) {
    if (run == nullptr) {
        return;
    }
    run->solution = fn;
    run->solution_context = ctx;
}

void kalo_set_poll(kalo_run* run, kalo_poll_fn fn, void* ctx) {
    if (run == nullptr) {
        return;
    }
    run->poll = fn;
    run->poll_context = ctx;
}

void kalo_set_threads(kalo_run* run, int threads) {
    if (run == nullptr) {
        return;
    }
    if (threads == 0) {
        threads = every_core();
    }
    run->threads = threads < 1 ? 1 : threads > kalo::max_threads ? kalo::max_threads : threads;
}

void kalo_set_limit(kalo_run* run, unsigned long limit) {
    if (run != nullptr) {
        run->limit = limit;
    }
}

void kalo_set_reports(kalo_run* run, int reports) {
    if (run != nullptr) {
        run->reports = reports != 0;
    }
}

int kalo_solve(kalo_run* run, const char* text, size_t n) {
    if (run == nullptr) {
        return no_run_status;
    }
    kalo::run_source source;
    source.data = text != nullptr ? text : "";
    source.size = text != nullptr ? n : 0;
    return solve_source(run, source);
}

int kalo_solve_file(kalo_run* run, const char* path) {
    if (run == nullptr) {
        return no_run_status;
    }
    kalo::run_source source;
    source.path = path;  // null: the usage message, as the program without its argument
    return solve_source(run, source);
}

void kalo_stop(kalo_run* run) {
    if (run == nullptr) {
        return;
    }
    run->control.stop.store(true, std::memory_order_relaxed);
    run->control.own_hint.store(1, std::memory_order_relaxed);
}

int kalo_progress(kalo_run* run, char* buf, size_t n) {
    if (buf == nullptr) {
        n = 0;
    }
    if (run == nullptr) {
        if (n > 0) {
            buf[0] = '\0';
        }
        return 0;
    }
    search_control& c = run->control;
    char text[sizeof c.progress_text];
    int length = 0;
    {
        std::unique_lock<std::mutex> guard(c.progress_lock);
        if (!c.searching) {
            length = 0;
        } else if (c.searcher == std::this_thread::get_id()) {
            // From a callback: the walk stands at the solution being told.
            length = c.callback_slots != nullptr ? kalo::progress_text(c.callback_slots, c.var_count, text) : 0;
        } else {
            // The answer, or the end of this search: the next one may have
            // begun by the time this thread wakes.
            uint64_t seen = c.progress_count;
            uint64_t search = c.searches_ended;
            c.progress_wanted.store(true, std::memory_order_relaxed);
            c.own_hint.store(1, std::memory_order_relaxed);
            c.progress_made.wait(guard, [&] { return c.progress_count != seen || c.searches_ended != search; });
            if (c.progress_count != seen) {
                length = static_cast<int>(std::strlen(c.progress_text));
                std::memcpy(text, c.progress_text, static_cast<std::size_t>(length));
            }
        }
    }
    if (n > 0) {
        std::size_t take = static_cast<std::size_t>(length) < n ? static_cast<std::size_t>(length) : n - 1;
        std::memcpy(buf, text, take);
        buf[take] = '\0';
    }
    return length;
}

unsigned long kalo_count(const kalo_run* run) {
    return run != nullptr ? run->count.load(std::memory_order_relaxed) : 0;
}

static_assert(KALO_POLL_FLUSH == kalo::poll_flush && KALO_POLL_SOON == kalo::poll_soon);

const char* kalo_version(void) {
    return "0.91";
}

}  // extern "C"
