// The parallel walk: the same walk on several threads, written in the same
// order, byte for byte.
//
// The walk order is cut into parts: the subtrees of the nodes at the split
// depth, in walk order.  The program's thread walks the levels above the
// split depth itself (the top), and with the two rotations the slots at the
// entry of each part follow from the top alone, so the top hands each part
// out as its entry slots.  Workers take the parts in walk order; each keeps
// the assignments of its part's solutions, and once every earlier part is
// walked (so the part's first solution number is known) a worker turns them
// into report text in a buffer of its own.  The program's thread is the
// writer: it writes the parts in walk order, and makes the reports of a
// part itself only when no worker can, and always on a terminal.  A ring of
// parts bounds the memory: the top waits while the ring is full, so no
// worker runs far ahead of the writer.
//
// The workers make the reports because the writer alone cannot keep up
// with reports that come by the million.  (Measured on 15 threads, with
// the writer making every report: ABCDEFGHIJ=ABCDEFGHIJ to /dev/null took
// 150 ms of the program's thread alone, against 39 ms for the whole run
// with the workers making them; ABCDEFGHIJ<0, 67 ms against 32 ms.
// bench/RESULTS.md has the runs and the machine.)
//
// The walk runs on the program's thread alone for at least its first
// millisecond, and starts the workers only when the rest looks long enough
// to gain (worth_handing_off): a small puzzle starts no thread.
//
// The writer looks at the run's hint after every report it makes, as the walk
// on one thread does at every node.  A key is answered at once, after the
// reports written so far: every worker stops at its next node, and the
// progress shows the node at which the walk on one thread meets the key
// there, the leaf of the next report or, with every report found so far
// written, the node where the walk stands.  The workers wait on a condition
// variable meanwhile.  Only the writer writes standard output, so a signal
// that ends the run writes the complete reports of the prefix written.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "common/fatal.h"
#include "common/io.h"
#include "common/threads.h"
#include "solve/parallel.h"

namespace kalo {

struct alignas(64) walk_part {
    enum state_t : uint8_t { free, unclaimed, walking, walked, formatting, formatted };
    state_t state = free;
    int16_t entry[max_vars];             // the digit slots at its entry node
    std::unique_ptr<uint8_t[]> records;  // its solutions' digits, var_count each
    std::atomic<uint32_t> found{0};      // how many; the worker publishes them as it goes
    uint32_t written = 0;                // solutions the writer has written
    uint32_t text_from = 0;              // the text holds solutions [text_from, text_to)
    uint32_t text_to = 0;
    char* text = nullptr;                // a buffer of text_owner's
    walk_worker* text_owner = nullptr;
    std::size_t text_size = 0;
    uint64_t base = 0;                   // solutions before the part
    std::exception_ptr error;            // the walk of the part ended with it
    walk_worker* by = nullptr;           // the worker walking it
};

namespace {

// The walk is handed out once it has run this long on its own, if what is
// left of it looks worth it: the parts so far took long enough each for a
// part's hand-out to cost little beside it, and the rest, reckoned from how
// far through the parts the walk is, takes long enough to pay for starting
// the threads.  (Measured: ABCDE+FGHIJ=99999 ABCDE>FGHIJ, 9 ms on one
// thread with parts of some ten microseconds, took 18 ms on 15 threads
// when handed out after a millisecond whatever it looked like.)
constexpr auto hand_off_after = std::chrono::milliseconds(1);
constexpr auto least_part_time = std::chrono::microseconds(20);
constexpr auto least_rest_time = std::chrono::milliseconds(4);
constexpr std::size_t part_text_cap = std::size_t{512} << 10;
constexpr std::size_t all_texts_cap = std::size_t{64} << 20;  // with many threads, smaller texts
constexpr int texts_per_worker = 3;
constexpr std::size_t worker_stack = std::size_t{256} << 10;  // a part's walk is at most eleven calls deep

// The split depth for `threads` workers: the shallowest that gives some
// sixteen parts per worker (so that uneven parts even out) with at most
// 5040 leaves a part; 0 when the walk is too shallow to cut.
int split_depth(int var_count, int threads) {
    int depth = 1;
    uint64_t parts = max_vars;
    while (depth < var_count - 1) {
        uint64_t leaves = 1;
        for (int k = depth; k < var_count; k++) {
            leaves *= static_cast<uint64_t>(max_vars - k);
        }
        if (parts >= 16 * static_cast<uint64_t>(threads) && leaves <= 5040) {
            break;
        }
        parts *= static_cast<uint64_t>(max_vars - depth);
        depth++;
    }
    return depth < var_count ? depth : 0;
}

}  // namespace

struct parallel_walk {
    const plan& order;
    walk& main;               // the top, and the writer's count and number
    const solve_options& options;
    int split = 0;

    std::size_t ring_size = 0;
    std::unique_ptr<walk_part[]> ring;
    std::size_t text_capacity = 0;
    std::unique_ptr<walk_worker[]> workers;
    std::size_t worker_count = 0;
    eval_state writer_eval;   // the slots of a report the writer writes the plain way

    std::mutex lock;
    std::condition_variable work_ready;  // workers wait here
    std::condition_variable main_ready;  // the writer waits here
    // Workers stop at their next node when it is set.  Every worker reads it
    // at every node: it has a cache line to itself, apart from the lock
    // and the counters that every hand-out writes.
    alignas(64) std::atomic<int> pause{0};
    alignas(64) uint64_t generated = 0;  // parts the top has made
    uint64_t claimed = 0;      // parts given to a worker to walk
    uint64_t counted = 0;      // parts 0 .. counted - 1 are walked
    uint64_t counted_base = 0; // the solutions before part `counted`
    uint64_t format_next = 0;  // the next part whose text a worker may make
    uint64_t emitted = 0;      // parts written
    bool pausing = false;
    bool stopping = false;
    uint64_t epoch = 0;        // counts the pauses that ended
    int running = 0;           // workers neither paused nor idle
    int idle = 0;              // workers waiting for work
    bool main_waiting = false;
    std::size_t free_texts = 0; // text buffers no part holds, over all workers

    bool handed_off = false;
    bool alone = false;        // no worker could start: the rest is walked here
    bool in_writer = false;    // an error from here on is the writer's, not the top's
    uint64_t parts_here = 0;   // parts walked on this thread before the hand-off
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last_look;  // the writer's last look at the keyboard

    parallel_walk(const plan& o, walk& w, const solve_options& opt) : order(o), main(w), options(opt) {}

    walk_part& part_at(uint64_t index) { return ring[index % ring_size]; }

    void wake_main() {
        if (main_waiting) {
            main_ready.notify_one();
        }
    }
    void wake_worker() {
        if (idle > 0) {
            work_ready.notify_one();
        }
    }
};

namespace {

// ---- Workers -------------------------------------------------------------

void enter_part(parallel_walk& pw, walk_worker& worker, walk_part& p) {
    walk& w = worker.own;
    std::memcpy(w.eval.digit_slots, p.entry, sizeof p.entry);
    std::copy(pw.order.forms.value.begin(), pw.order.forms.value.end(), w.form_values.begin());
    uint32_t* values = w.form_values.data();
    for (int k = 0; k < pw.split; k++) {
        auto digit = static_cast<uint32_t>(w.eval.digit_slots[k]);
        for (const slot_term* t = pw.order.terms_at[k]; t != pw.order.terms_at[k + 1]; t++) {
            values[t->value] += t->weight * digit;
        }
    }
    w.eval.divzero_flag = 0;
    worker.part = &p;
    worker.records = p.records.get();
    worker.found = 0;
    worker.published = &p.found;
}

// Solutions [from, found) of a walked part as report text, as far as the
// text holds them, numbered on from the part's base.
void format_part(parallel_walk& pw, walk_worker& worker, walk_part& p, uint32_t from) {
    const plan& o = pw.order;
    report_state& r = worker.own.report;
    uint32_t found = p.found.load(std::memory_order_relaxed);
    report_number_set(r, p.base + from);
    char* start = p.text;
    char* at = start;
    std::size_t room = report_room(r);
    int16_t slots[max_vars] = {};
    uint32_t i = from;
    for (; i < found && static_cast<std::size_t>(at - start) + room <= pw.text_capacity; i++) {
        const uint8_t* d = p.records.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(o.var_count);
        for (int k = 0; k < o.var_count; k++) {
            slots[k] = d[k];
        }
        report_number_next(r);
        at = put_report(o, r, slots, at);
    }
    p.text_from = from;
    p.text_to = i;
    p.text_size = static_cast<std::size_t>(at - start);
}

// Counts the walked parts in order and gives each its first solution number.
void count_walked(parallel_walk& pw) {
    while (pw.counted < pw.generated) {
        walk_part& p = pw.part_at(pw.counted);
        if (p.state != walk_part::walked) {
            break;
        }
        p.base = pw.counted_base;
        pw.counted_base += p.found.load(std::memory_order_relaxed);
        pw.counted++;
    }
}

// Waits, with the lock held, until the pause that is on ends.
void wait_out_pause(parallel_walk& pw, std::unique_lock<std::mutex>& guard) {
    uint64_t epoch = pw.epoch;
    pw.running--;
    pw.main_ready.notify_one();  // the writer waits for every worker to stop
    pw.work_ready.wait(guard, [&] { return pw.epoch != epoch || pw.stopping; });
    pw.running++;
}

// Waits, with the lock held, for something to do.
void wait_for_work(parallel_walk& pw, std::unique_lock<std::mutex>& guard) {
    pw.running--;
    pw.idle++;
    if (pw.pausing) {
        pw.main_ready.notify_one();
    }
    pw.work_ready.wait(guard);
    pw.idle--;
    pw.running++;
}

// The next counted part whose reports this worker may make, or null: one
// with solutions left to write that the writer has not begun, while the
// worker has a text free and a report fits in one.  On a terminal the
// writer makes them all (see head_writable).
walk_part* take_format_job(parallel_walk& pw, walk_worker& worker) {
    if (out_is_terminal(*pw.main.eval.io) || pw.main.control->on_solution != nullptr || !pw.main.reports) {
        return nullptr;  // a caller is told of each solution before its report: the writer's
    }
    while (pw.format_next < pw.counted && !worker.free_texts.empty()) {
        walk_part& p = pw.part_at(pw.format_next++);
        if (p.state == walk_part::walked && p.found.load(std::memory_order_relaxed) > p.written &&
            !worker.own.report.plain && report_room(worker.own.report) <= pw.text_capacity) {
            return &p;
        }
    }
    return nullptr;
}

// Makes the reports of a counted part into one of the worker's texts, with
// the lock released.
void format_job(parallel_walk& pw, walk_worker& worker, walk_part& p, std::unique_lock<std::mutex>& guard) {
    uint32_t from = p.written;
    p.state = walk_part::formatting;
    p.text = worker.free_texts.back();
    p.text_owner = &worker;
    worker.free_texts.pop_back();
    pw.free_texts--;
    guard.unlock();
    format_part(pw, worker, p, from);
    guard.lock();
    p.state = walk_part::formatted;
    pw.wake_main();
}

// Walks the next part in the ring, with the lock released; false when the
// walk was called off.  An error of the walk is kept in the part and
// raised once the writer gets there.
bool walk_job(parallel_walk& pw, walk_worker& worker, std::unique_lock<std::mutex>& guard) {
    walk_part& p = pw.part_at(pw.claimed++);
    p.state = walk_part::walking;
    p.by = &worker;
    guard.unlock();
    enter_part(pw, worker, p);
    bool stopped = false;
    try {
        walk_part_at(pw.order, worker, pw.split);
    } catch (const walk_stopped&) {
        stopped = true;
    } catch (...) {
        p.error = std::current_exception();  // written in its place in the walk order
    }
    guard.lock();
    if (stopped) {
        return false;
    }
    p.state = walk_part::walked;
    p.by = nullptr;
    uint64_t before = pw.counted;
    count_walked(pw);
    if (pw.counted != before) {
        pw.wake_main();
        if (pw.counted - before > 1) {
            pw.wake_worker();  // more text to make than this worker can
        }
    }
    return true;
}

// A worker makes the reports of the parts whose numbers are known first,
// then walks the next part, until the walk is over.
void worker_main(parallel_walk& pw, walk_worker& worker) {
    std::unique_lock<std::mutex> guard(pw.lock);
    pw.running++;
    while (!pw.stopping) {
        if (pw.pausing) {
            wait_out_pause(pw, guard);
        } else if (walk_part* p = take_format_job(pw, worker)) {
            format_job(pw, worker, *p, guard);
        } else if (pw.claimed < pw.generated) {
            if (!walk_job(pw, worker, guard)) {
                break;
            }
        } else {
            wait_for_work(pw, guard);
        }
    }
    pw.running--;
    pw.main_ready.notify_one();
}

void* worker_thread(void* arg) {
    auto* worker = static_cast<walk_worker*>(arg);
    worker_main(*worker->owner, *worker);
    return nullptr;
}

// ---- The writer ----------------------------------------------------------

// Solutions [written, upto) of a part that nothing is written or told of
// (a run without report text or solution callback): counted at once, up
// to the run's limit.  (Measured: ABCDEFGHIJ=ABCDEFGHIJ without report text
// on 4 threads, 15 solves in one process, medians 56 to 67 ms against 107
// to 116 ms counting them one by one as the loop below would, where the
// writer was the walk's bottleneck; callgrind 986 against 1,222 million
// instructions.)
void count_part(walk& w, walk_part& p, uint32_t upto) {
    uint64_t take = std::min<uint64_t>(upto - p.written, w.limit - static_cast<uint64_t>(w.solution_count));
    w.solution_count += static_cast<int32_t>(take);
    p.written += static_cast<uint32_t>(take);
    if (static_cast<uint64_t>(w.solution_count) == w.limit) {
        throw limit_reached{};
    }
}

// Writes solutions [written, upto) of a part that no worker touches: the
// text a worker made, then the rest report by report, as the walk on one
// thread writes them at its leaves: a caller of the run is told of each
// first, on a terminal each report is flushed by itself, and after each the
// writer looks at the run's hint, so that the keyboard, the signals and a
// caller's stop are seen at a report's end; the run's limit ends the search
// at its report, as there.  False when it stopped there with reports left.
bool write_part(parallel_walk& pw, walk_part& p, uint32_t upto) {
    const plan& o = pw.order;
    walk& w = pw.main;
    search_control& c = *w.control;
    run_io& io = *w.eval.io;
    if (p.state == walk_part::formatted && p.text_from == p.written && p.text_to > p.text_from &&
        c.on_solution == nullptr && w.limit - static_cast<uint64_t>(w.solution_count) > p.text_to - p.text_from) {
        if (p.text_size >= out_block_least) {
            out_flush(io);  // the buffer goes first: a stop made while it is written writes no block
            if (c.stop.load(std::memory_order_relaxed)) {
                return false;
            }
        }
        out_block(io, p.text, p.text_size);
        w.solution_count += static_cast<int32_t>(p.text_to - p.text_from);
        report_number_set(w.report, static_cast<uint64_t>(w.solution_count));
        p.written = p.text_to;
    }
    while (p.written < upto) {
        if (c.stop.load(std::memory_order_relaxed)) {
            return false;  // stopped from another thread: look up first
        }
        if (!w.reports && c.on_solution == nullptr) {
            count_part(w, p, upto);
            return true;
        }
        const uint8_t* d = p.records.get() + static_cast<std::size_t>(p.written) * static_cast<std::size_t>(o.var_count);
        for (int k = 0; k < o.var_count; k++) {
            pw.writer_eval.digit_slots[k] = d[k];
        }
        if (c.on_solution != nullptr) {
            tell_solution(c, o, static_cast<uint64_t>(w.solution_count) + 1, pw.writer_eval.digit_slots);
        }
        w.solution_count++;
        if (w.reports) {
            report_number_next(w.report);
            write_report(o, w.report, pw.writer_eval);
            if (out_is_terminal(io)) {
                out_flush(io);
            }
        }
        p.written++;
        if (c.on_solution != nullptr && c.stop.load(std::memory_order_relaxed)) {
            fatal("Yes.", 2);  // stopped by the callback: nothing after this report
        }
        if (static_cast<uint64_t>(w.solution_count) == w.limit) {
            throw limit_reached{};
        }
        if (w.hint->load(std::memory_order_relaxed) != 0 && p.written < upto) {
            return false;
        }
    }
    return true;
}

void free_part(parallel_walk& pw, walk_part& p) {
    if (p.text != nullptr) {
        p.text_owner->free_texts.push_back(p.text);
        p.text = nullptr;
        pw.free_texts++;
    }
    p.state = walk_part::free;
}

// The head of the ring is walked and written: the error its walk ended
// with is raised here, in its place in the walk order; else it goes back
// to the ring.  The lock is held.
void finish_head(parallel_walk& pw) {
    walk_part& p = pw.part_at(pw.emitted);
    if (p.error) {
        std::rethrow_exception(p.error);
    }
    free_part(pw, p);
    pw.emitted++;
    pw.wake_worker();
}

// Writes the part at the head of the ring, walked and not in a worker's
// hands; the lock is held on entry and on return.  False when the writer
// stopped at a set hint with reports of it left.
bool write_head(parallel_walk& pw, std::unique_lock<std::mutex>& guard) {
    walk_part& p = pw.part_at(pw.emitted);
    if (pw.format_next <= pw.emitted) {
        pw.format_next = pw.emitted + 1;  // what is left of it is the writer's
    }
    guard.unlock();
    bool whole = write_part(pw, p, p.found.load(std::memory_order_relaxed));
    guard.lock();
    if (whole) {
        finish_head(pw);
    }
    return whole;
}

// Whether the head of the ring can be written now.  A walked part whose
// reports no worker has made yet is left to the workers while one of them
// can make them: the writer making them itself would hold up the top, and
// with it every worker, for as long.  (Measured: ABCDEFGHIJ=ABCDEFGHIJ on
// 15 threads to /dev/null took 50 ms with the writer making what it met,
// 35 ms without, against 200 ms on one thread; bench/RESULTS.md.)  On a
// terminal the writer makes every report: the terminal, not the making,
// bounds the pace there, and one report at a time keeps the keyboard heard.
bool head_writable(parallel_walk& pw) {
    if (pw.emitted == pw.counted) {
        return false;
    }
    walk_part& p = pw.part_at(pw.emitted);
    if (p.state == walk_part::formatting) {
        return false;
    }
    bool workers_can = pw.format_next <= pw.emitted && p.state == walk_part::walked &&
                       p.found.load(std::memory_order_relaxed) > p.written && pw.free_texts > 0 &&
                       !pw.main.report.plain && report_room(pw.main.report) <= pw.text_capacity &&
                       !out_is_terminal(*pw.main.eval.io) && pw.main.control->on_solution == nullptr &&
                       pw.main.reports;
    if (workers_can) {
        pw.work_ready.notify_all();  // one that has a free text takes it
        return false;
    }
    return true;
}

// The digit slots of solution i of a part as the walk had them at its
// leaf: the letters' digits, then the digits left over in ascending order.
void leaf_slots(const parallel_walk& pw, const walk_part& p, uint32_t i, int16_t* slots) {
    int n = pw.order.var_count;
    const uint8_t* d = p.records.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
    unsigned used = 0;
    for (int k = 0; k < n; k++) {
        slots[k] = d[k];
        used |= 1u << d[k];
    }
    for (int g = 0, k = n; g < max_vars; g++) {
        if ((used >> g & 1u) == 0) {
            slots[k++] = static_cast<int16_t>(g);
        }
    }
}

// With every worker stopped: the node at which the walk on one thread
// would meet a key right after the reports written so far, into `slots`;
// false when there is none (the walk is over).  That is the leaf of the
// next report; with every report found so far written, the node where the
// earliest part still walked stopped, the entry of the earliest part not
// yet taken, or `pending`, the part the top has made and waits to put in
// the ring (null when the top is done).
bool node_after_written(parallel_walk& pw, const int16_t* pending, int16_t* slots) {
    while (pw.emitted < pw.generated) {
        walk_part& p = pw.part_at(pw.emitted);
        if (p.written < p.found.load(std::memory_order_acquire)) {
            leaf_slots(pw, p, p.written, slots);
            return true;
        }
        const int16_t* node = nullptr;
        switch (p.state) {
        case walk_part::free:  // not in the ring: never the head
        case walk_part::unclaimed: node = p.entry; break;
        case walk_part::walking: node = p.by->own.eval.digit_slots; break;
        case walk_part::walked:
        case walk_part::formatting:  // not while the workers are stopped
        case walk_part::formatted: break;
        }
        if (node != nullptr) {
            std::memcpy(slots, node, sizeof(int16_t) * max_vars);
            return true;
        }
        finish_head(pw);  // walked, and nothing of it left to write
    }
    if (pending == nullptr) {
        return false;
    }
    std::memcpy(slots, pending, sizeof(int16_t) * max_vars);
    return true;
}

// A key is waiting (`key_waits`), or a caller stopped the search or asked
// for its progress: with every worker stopped, answers at once, after the
// reports written so far, at the node the walk on one thread would show
// there.  Nothing more is written first, so the question shows as soon as
// the reader has taken what it was given.
void answer_key(parallel_walk& pw, std::unique_lock<std::mutex>& guard, const int16_t* pending, bool key_waits) {
    pw.pausing = true;
    pw.pause.store(1, std::memory_order_relaxed);
    pw.main_ready.wait(guard, [&] { return pw.running == 0; });
    int16_t slots[max_vars];
    if (node_after_written(pw, pending, slots)) {
        guard.unlock();
        answer_at_node(*pw.main.control, slots, pw.order.var_count, key_waits);
        guard.lock();
    }
    pw.pausing = false;
    pw.pause.store(0, std::memory_order_relaxed);
    pw.epoch++;
    pw.work_ready.notify_all();
}

// The reports of the part being walked at the head, as far as its worker
// has published them, go out now (a timed flush: a report reaches its
// reader within about a quarter of a second).  The rest of that part is
// then the writer's to write.
void write_head_so_far(parallel_walk& pw, std::unique_lock<std::mutex>& guard) {
    if (pw.emitted == pw.generated) {
        return;
    }
    walk_part& p = pw.part_at(pw.emitted);
    if (p.state != walk_part::walking) {
        return;
    }
    if (pw.format_next <= pw.emitted) {
        pw.format_next = pw.emitted + 1;
    }
    guard.unlock();
    write_part(pw, p, p.found.load(std::memory_order_acquire));
    guard.lock();
}

// A timed flush is due: every report found so far that the writer can
// write goes out, as far as the hint lets it.
void flush_found(parallel_walk& pw, std::unique_lock<std::mutex>& guard) {
    bool whole = true;
    while (whole && pw.emitted < pw.counted && pw.part_at(pw.emitted).state != walk_part::formatting) {
        whole = write_head(pw, guard);  // due now: the writer makes what no worker has
    }
    if (whole) {
        write_head_so_far(pw, guard);
    }
    guard.unlock();
    out_flush(*pw.main.eval.io);
    guard.lock();
}

// The keyboard and the signals, as a node of the single-threaded walk
// would see them: on a hint, and at least every look_every.
constexpr auto look_every = std::chrono::milliseconds(10);

void look_up(parallel_walk& pw, std::unique_lock<std::mutex>& guard, const int16_t* pending) {
    auto now = std::chrono::steady_clock::now();
    if (pw.main.hint->load(std::memory_order_relaxed) == 0 && now - pw.last_look < look_every) {
        return;
    }
    pw.last_look = now;
    search_control& c = *pw.main.control;
    guard.unlock();
    bool flush = c.signals && attend_signals();  // a signal that waited for a whole report ends the run here
    int wants = node_wants(c);
    guard.lock();
    if (flush) {
        flush_found(pw, guard);
    }
    if (wants != 0) {
        answer_key(pw, guard, pending, (wants & wants_key) != 0);
    }
}

// Writes what is ready until the ring has room for `pending` or, with no
// pending part, until everything is written.
void serve(parallel_walk& pw, const int16_t* pending) {
    std::unique_lock<std::mutex> guard(pw.lock);
    for (;;) {
        look_up(pw, guard, pending);
        bool whole = true;
        bool hinted = false;
        while (whole && !hinted && head_writable(pw)) {
            whole = write_head(pw, guard);
            hinted = pw.main.hint->load(std::memory_order_relaxed) != 0;  // a key, a signal or a request first
        }
        if (pending != nullptr ? pw.generated - pw.emitted < pw.ring_size : pw.emitted == pw.generated) {
            return;
        }
        if (!whole || hinted) {
            continue;  // the hint is set: look up first
        }
        // Woken by the workers; the timeout is for the keyboard and the
        // ticks, whose signals reach this thread but no condition variable.
        pw.main_waiting = true;
        pw.main_ready.wait_for(guard, look_every);
        pw.main_waiting = false;
    }
}

// ---- Start and end -------------------------------------------------------

// Starts as many workers as it can, on small stacks; returns how many run.
std::size_t start_workers(parallel_walk& pw) {
    std::size_t started = 0;
    for (std::size_t i = 0; i < pw.worker_count; i++) {
        walk_worker& worker = pw.workers[i];
        if (!start_quiet_thread(worker.thread, worker_thread, &worker, worker_stack)) {
            break;
        }
        worker.started = true;
        started++;
    }
    return started;
}

void stop_workers(parallel_walk& pw) {
    {
        std::lock_guard<std::mutex> guard(pw.lock);
        pw.stopping = true;
        pw.pause.store(1, std::memory_order_relaxed);  // a worker deep in a part stops at its next node
        pw.work_ready.notify_all();
    }
    for (std::size_t i = 0; i < pw.worker_count; i++) {
        walk_worker& worker = pw.workers[i];
        if (worker.started) {
            pthread_join(worker.thread, nullptr);
            worker.started = false;
        }
        pw.main.nodes_visited += worker.own.nodes_visited;
        pw.main.checks_run += worker.own.checks_run;
        pw.main.tries_made += worker.own.tries_made;
    }
}

// Makes the ring and the workers' walks and starts them; false, with
// nothing running, when there is not the memory or no thread starts (the
// walk then goes on on this thread alone).
bool hand_off(parallel_walk& pw) {
    const plan& o = pw.order;
    std::size_t leaves = 1;
    for (int k = pw.split; k < o.var_count; k++) {
        leaves *= static_cast<std::size_t>(max_vars - k);
    }
    pw.worker_count = static_cast<std::size_t>(pw.options.threads);
    pw.ring_size = 4 * pw.worker_count + 4;
    try {
        // The report template, made here if no solution has made it yet;
        // the workers copy it.
        report_state report = pw.main.report;
        if (pw.main.reports) {
            report_prepare(o, report);
        }
        pw.main.report = std::move(report);
        pw.text_capacity = std::min({part_text_cap, leaves * report_room(pw.main.report),
                                     all_texts_cap / (texts_per_worker * pw.worker_count)});
        pw.ring = std::make_unique<walk_part[]>(pw.ring_size);
        for (std::size_t i = 0; i < pw.ring_size; i++) {
            pw.ring[i].records.reset(new uint8_t[leaves * static_cast<std::size_t>(o.var_count) + 1]);
        }
        pw.workers = std::make_unique<walk_worker[]>(pw.worker_count);
        for (std::size_t i = 0; i < pw.worker_count; i++) {
            walk_worker& worker = pw.workers[i];
            worker.own.control = pw.main.control;
            worker.own.eval.io = pw.main.eval.io;
            walk_start(worker.own, o);
            worker.own.report = pw.main.report;
            worker.own.worker = &worker;
            worker.owner = &pw;
            worker.pause = &pw.pause;
            for (int t = 0; t < (pw.main.reports ? texts_per_worker : 0); t++) {
                worker.texts.push_back(std::unique_ptr<char[]>(new char[pw.text_capacity + 1]));
                worker.free_texts.push_back(worker.texts.back().get());
                pw.free_texts++;
            }
        }
        pw.writer_eval.letter_map = o.letter_map;
        pw.writer_eval.io = pw.main.eval.io;
    } catch (const std::bad_alloc&) {
        pw.ring.reset();
        pw.workers.reset();
        memory_reserve_restore();  // the failed allocation gave it back
        return false;
    }
    pw.counted_base = static_cast<uint64_t>(pw.main.solution_count);  // written before the hand-off
    if (start_workers(pw) == 0) {
        pw.ring.reset();
        pw.workers.reset();
        return false;
    }
    pw.handed_off = true;
    pw.main.handed_off = true;
    pw.main.nodes_before_hand_off = pw.main.nodes_visited;
    return true;
}

// How far through the walk a node at the split depth with these slots is:
// its place among all the digit prefixes of that length, over their number.
double walk_fraction(const int16_t* slots, int split) {
    double place = 0;
    double count = 1;
    unsigned used = 0;
    for (int k = 0; k < split; k++) {
        int smaller = 0;  // free digits below this one: the candidates before it
        for (int d = 0; d < slots[k]; d++) {
            smaller += (used >> d & 1u) == 0 ? 1 : 0;
        }
        used |= 1u << slots[k];
        place = place * (max_vars - k) + smaller;
        count *= max_vars - k;
    }
    return (place + 1) / count;
}

bool worth_handing_off(parallel_walk& pw) {
    auto elapsed = std::chrono::steady_clock::now() - pw.start - pw.main.report_time;
    if (elapsed < hand_off_after || pw.parts_here == 0) {
        return false;
    }
    if (elapsed / pw.parts_here < least_part_time) {
        return false;
    }
    double done = walk_fraction(pw.main.eval.digit_slots, pw.split);
    auto rest = std::chrono::duration_cast<std::chrono::steady_clock::duration>(elapsed * ((1 - done) / done));
    return rest >= least_rest_time;
}

// A child of the top at the split depth, its slots and form values in the
// main walk: walked here before the hand-off, else put in the ring.
void at_split(void* context) {
    parallel_walk& pw = *static_cast<parallel_walk*>(context);
    if (!pw.handed_off) {
        bool early = !hand_off_at_once() && !worth_handing_off(pw);
        if (early || pw.alone || !hand_off(pw)) {
            pw.alone = !early;
            pw.parts_here++;
            walk_direct(pw.order, pw.main, pw.split);
            return;
        }
    }
    const int16_t* entry = pw.main.eval.digit_slots;
    pw.in_writer = true;
    serve(pw, entry);
    pw.in_writer = false;
    std::lock_guard<std::mutex> guard(pw.lock);
    walk_part& p = pw.part_at(pw.generated);
    p.state = walk_part::unclaimed;
    std::memcpy(p.entry, entry, sizeof p.entry);
    p.found.store(0, std::memory_order_relaxed);
    p.written = 0;
    p.text_from = p.text_to = 0;
    p.text_size = 0;
    p.error = nullptr;
    p.by = nullptr;
    pw.generated++;
    pw.wake_worker();
}

}  // namespace

void worker_pause(walk_worker& worker) {
    parallel_walk& pw = *worker.owner;
    std::unique_lock<std::mutex> guard(pw.lock);
    if (!pw.stopping) {
        worker.part->found.store(worker.found, std::memory_order_relaxed);
        if (pw.pausing) {
            wait_out_pause(pw, guard);
        }
    }
    if (pw.stopping) {
        throw walk_stopped{};
    }
}

bool parallel_search(const plan& o, walk& w, const solve_options& options) {
    parallel_walk pw(o, w, options);
    pw.split = split_depth(o.var_count, options.threads);
    if (pw.split == 0) {
        return false;
    }
    pw.start = std::chrono::steady_clock::now();
    try {
        try {
            walk_top(o, w, pw.split, at_split, &pw);
        } catch (...) {
            if (!pw.handed_off || pw.in_writer) {
                throw;
            }
            // A node of the top failed: the parts before it are written first.
            std::exception_ptr error = std::current_exception();
            pw.in_writer = true;
            serve(pw, nullptr);
            std::rethrow_exception(error);
        }
        if (pw.handed_off) {
            pw.in_writer = true;
            serve(pw, nullptr);
        }
    } catch (...) {
        if (pw.handed_off) {
            stop_workers(pw);
        }
        w.handed_off = false;
        throw;
    }
    if (pw.handed_off) {
        stop_workers(pw);
    }
    w.handed_off = false;
    return true;
}

int threads_from_environment() {
    const char* text = std::getenv("KALO_THREADS");
    if (text != nullptr) {
        long n = 0;
        const char* p = text;
        while (*p >= '0' && *p <= '9' && n <= max_threads) {
            n = n * 10 + (*p - '0');
            p++;
        }
        if (p != text && *p == '\0' && n >= 1 && n <= max_threads) {
            return static_cast<int>(n);
        }
    }
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        return n < 1 ? 1 : n > max_threads ? max_threads : n;
    }
    return 1;
}

}  // namespace kalo
