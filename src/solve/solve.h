// The solver: the search plan (the order of letters, the depth at which
// each condition is tested, the compiled tests and look-ahead checks), the
// depth-first walk over digit assignments, its solution reports and the
// keyboard during the walk.
//
// A `plan` is made once from the puzzle and only read by the walk; a
// `walk` is what one walker owns and changes.  Several walks may run over
// one plan at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/tree.h"
#include "expr/expr.h"
#include "term/term.h"

namespace kalo {

// A term of a linear form on one slot, and the forms the walk keeps up to
// date as digits are given and taken back.
struct slot_term {
    uint32_t value;  // index into walk_forms::value
    uint32_t weight;
};

struct walk_forms {
    std::vector<uint32_t> value;  // the constants: each form's value with no digit given
    std::vector<slot_term> by_slot[max_vars];

    // Registers a form; returns the index of its value.
    uint32_t add(const lin_form& f);
};

// The look-ahead (solve/lookahead.h, inside the solver only): what the plan
// and each walker keep of it.
struct lookahead_plan;
struct lookahead_walk;

// ---- The plan ---------------------------------------------------------------

enum test_kind : uint8_t {
    test_zero,       // form a = 0 (a folded = or <>)
    test_nonzero,
    test_compare,    // form a REL form b
    test_program,    // anything else
    test_reference,  // the tree, walked by eval_expr
};

struct cond_test {
    test_kind kind;
    uint8_t holds;  // test_compare: bit 0 if it holds for a < b, bit 1 for =, bit 2 for >
    uint32_t a;
    uint32_t b;
    uint32_t base;  // this condition's first entry in the form values
    const compiled_cond* program;
    const expr_node* tree;
};

struct solve_options {
    int threads = 1;  // the walk's threads; 1 walks on the caller's thread alone
    uint64_t limit = 0;    // the search ends after this many solutions; 0: at its end only
    bool reports = true;   // false: no report text, only the count and the solution callback
};

// ---- Threads -------------------------------------------------------------
//
// With more than one thread, the walk below a split depth is cut into
// subtrees that workers walk at once; their solutions are written in walk
// order and numbered as on one thread, so nothing printed changes.  The walk
// runs on its own for at least its first millisecond and hands out the rest
// only when it looks long enough to gain, so a small puzzle starts no
// thread.

inline constexpr int max_threads = 256;

// KALO_THREADS when it is a whole number from 1 to max_threads, else the
// number of CPUs the process may run on.
int threads_from_environment();

struct plan {
    // The search order: letters and conditions, and which letters each uses.
    int16_t var_count = 0;
    int16_t cond_count = 0;
    uint8_t var_table[max_vars + 1] = {};
    expr_node* cond_list[max_conds] = {};
    expr_node* input_conds[max_conds] = {};  // the conditions in input order, for the reports
    uint8_t use_table[max_conds][max_vars] = {};
    uint8_t ready_table[max_conds][max_depth + 1] = {};  // [p][d] is 1 when condition p is tested at depth d
    uint8_t letter_map[256] = {};                        // letter byte -> variable (slot)

    // The tests, grouped by depth, and the forms whose values the walk keeps.
    std::vector<compiled_cond> programs;
    std::vector<cond_test> tests;
    walk_forms forms;
    std::vector<slot_term> slot_terms;  // grouped by slot
    std::size_t stack_need = 0;         // values the largest program holds at once
    std::unique_ptr<lookahead_plan> ahead;      // never null once prepare_tests has run
    uint8_t checks_at_depth[max_depth + 2] = {};  // the look-ahead's checks at a node of each depth

    // What the walk reads at every node, as pointers: the stores into the
    // form values (uint32_t) could otherwise alias int counters and force
    // reloads.
    const cond_test* tests_at[max_depth + 2] = {};  // the tests of depth d: [tests_at[d], tests_at[d + 1])
    const slot_term* terms_at[max_vars + 1] = {};   // the terms of slot k: [terms_at[k], terms_at[k + 1])

    // Out of line: the look-ahead's records are known only inside the solver.
    plan();
    ~plan();
};

// Orders the puzzle's conditions and letters for the search into `order`:
// fills var_table, cond_list, input_conds, use_table, ready_table and
// letter_map.
void plan_search(const puzzle& parsed, plan& order);

// The depth at which the condition at position p of cond_list is tested.
int test_depth(const plan& order, int p);

// Compiles the planned conditions into the walk's tests and look-ahead.
void prepare_tests(plan& order);

// ---- The walk ----------------------------------------------------------------

// A digit run of the report: letters whose digits stand side by side in the
// printout and come from consecutive slots are patched as one run.
struct digit_run {
    uint32_t offset;
    uint8_t slot;
    uint8_t length;  // 1 to 10
};

// The report writer's state: the printout made at the first solution, and
// the solution number in decimal text.
struct report_state {
    bool ready = false;             // body is made, or plain is set
    bool plain = false;             // the printout is too large to be copied in one piece
    printout_template body;         // the conditions in input order, and the empty line
    std::size_t body_size = 0;      // its length; the text is padded for whole copy steps
    std::vector<digit_run> runs;
    char number_text[16] = {};      // solution_count in decimal, most significant first
    int number_length = 0;
};

struct walk_worker;
struct search_control;

// What one walker owns and changes.
struct walk {
    eval_state eval;                   // the digit slots, the division flag, the run's output
    const std::atomic<int>* hint = nullptr;  // set: look up from the walk (search_control::hint)
    search_control* control = nullptr;
    std::vector<uint32_t> form_values; // every form's value under the digits given so far
    int32_t solution_count = 0;
    uint64_t nodes_visited = 0;
    uint64_t checks_run = 0;       // the look-ahead's checks run at its nodes
    uint32_t tries_made = 0;       // the equations' tries it made (checks.cc)
    report_state report;
    // The parallel walk: a worker's walk keeps its solutions for the writer;
    // the program's own walk, once the rest is handed out, runs ahead of the
    // workers and leaves the keyboard to the writer.
    walk_worker* worker = nullptr;
    bool handed_off = false;
    uint64_t nodes_before_hand_off = 0;  // nodes_visited when the rest was handed out
    // The time spent making the report's template and printing reports
    // from the trees (printouts too large for a template): the hand-off
    // judges the walk by its time without it.
    std::chrono::steady_clock::duration report_time{};
    std::unique_ptr<lookahead_walk> ahead;  // made by walk_start
    // What the run asked of the reports (solve_options): the count at which
    // the search ends (none: the largest), and whether they are written.
    // `careful` is set when either, or a solution callback, asks more of a
    // solution than its report.
    uint64_t limit = UINT64_MAX;
    bool reports = true;
    bool careful = false;

    walk();  // out of line, as plan's
    ~walk();
};

// Sets a walk up to run over `order`.
void walk_start(walk& w, const plan& order);

// One node of the walk at `depth`.
void search(const plan& order, walk& w, int depth);

// Plans, searches, writes the closing line; the walk's counters are left
// in `w` for the caller.
void solve(const puzzle& parsed, const solve_options& options, walk& w);

// Writes the report of the complete assignment in `w`: tells the caller
// first, counts it, and ends the search at the run's limit by throwing
// limit_reached, which `solve` catches.
void report_solution(const plan& order, walk& w);
struct limit_reached {};

// The parts of a report, for writers that are not the walk itself.  The
// template is made once (report_prepare); a report of `slots` numbered by
// r's number text takes report_room bytes at p (put_report, which returns
// its end), or, when the printout is more than the output buffer holds
// (r.plain: then no template is made), goes out the plain way
// (write_report, with the slots in `e`).
void report_prepare(const plan& order, report_state& r);
std::size_t report_room(const report_state& r);
char* put_report(const plan& order, const report_state& r, const int16_t* slots, char* p);
void write_report(const plan& order, const report_state& r, eval_state& e);
void report_number_set(report_state& r, uint64_t n);  // the number text of n
void report_number_next(report_state& r);

// ---- Keyboard and the run's caller ----------------------------------------
//
// The search looks at its hint (`walk::hint`) at every node, a plain load,
// and at every 2^16th node whatever it holds; only then does it ask the
// keyboard whether a key is really waiting.  The program's run reads
// term's key_hint, which the terminal and the ticks set; a run inside
// another program reads its own, which that program sets to stop the
// search or to ask for its progress.  A scripted keyboard (solve_testing.h)
// keeps it set.

struct keyboard_device;

// A solution as the caller of a run sees it: its number, and the letters
// with their digits in the order of the report (ascending digits).
using solution_fn = void (*)(void* context, uint64_t number, const uint8_t* letters, const uint8_t* digits,
                             int count);

// What one run's search meets beside its output: the keyboard (the
// terminal, a scripted device or none), the program's signals, and the
// stop, the progress requests and the solution callback of a caller.
struct search_control {
    run_io* io = nullptr;             // where the progress text and the question go
    std::atomic<int> own_hint{0};
    std::atomic<int>* hint = &own_hint;  // the program: term's key_hint
    bool signals = false;             // the program's handlers are in: attend to them
    bool terminal = false;            // the search may watch the terminal on standard input
    const keyboard_device* scripted = nullptr;
    bool terminal_opened = false;

    // From any thread: the search ends at its next look, as an abort does.
    std::atomic<bool> stop{false};
    solution_fn on_solution = nullptr;
    void* solution_context = nullptr;
    // A caller's function for each look of the single-threaded walk
    // (kalo_set_poll): its result's bits ask for a flush of the reports so
    // far and for a look at the next node.
    int (*poll)(void* context) = nullptr;
    void* poll_context = nullptr;

    // The progress text for a caller: asked for (progress_wanted, with the
    // hint set) from another thread and made at the walk's next look.
    std::mutex progress_lock;
    std::condition_variable progress_made;
    bool searching = false;           // under progress_lock
    uint64_t searches_ended = 0;      // under progress_lock: a request waits for its own search alone
    std::atomic<bool> progress_wanted{false};  // written under progress_lock, read at a look without it
    uint64_t progress_count = 0;      // texts made
    char progress_text[32] = {};
    std::thread::id searcher;         // the thread of the search (the writer's, with several)
    const int16_t* callback_slots = nullptr;  // the solution's, while on_solution or poll runs
    int var_count = 0;
};

// The bits of a poll's result (KALO_POLL_FLUSH and KALO_POLL_SOON).
inline constexpr int poll_flush = 1;
inline constexpr int poll_soon = 2;

// The process's scripted keyboard (tests), taken by each run as it starts.
const keyboard_device* keyboard_scripted();

// Sets the terminal up for the search and puts it back afterwards.  When
// standard input is not a terminal, neither touches anything and no key is
// ever waiting.  Also tells progress requests that the search runs.
void keyboard_open(search_control& c, int var_count);
void keyboard_close(search_control& c);

bool key_waiting(search_control& c);
uint8_t read_key(search_control& c);

// At a node: a waiting key shows the progress (the digits of the first
// `var_count` slots) and asks whether to abort; a stop ends the run; a
// progress request is answered.
void check_keyboard(search_control& c, const int16_t* digit_slots, int var_count);
// What a look at the node at hand wants of answer_at_node: a caller's stop
// or progress request (wants_request), a key that waits (wants_key), both
// or neither.  The keyboard is asked once.
inline constexpr int wants_request = 1;
inline constexpr int wants_key = 2;
int node_wants(search_control& c);
// The node's answer: the progress of the node whose slots these are for a
// request, the stop, or for a key the progress text, the question and its
// answer.
void answer_at_node(search_control& c, const int16_t* digit_slots, int var_count, bool key_waits);
// Reads and discards keys while any is waiting.
void drain_keys(search_control& c);
// The progress text of `slots` ("Progress: 62103/98765") into buf; its length.
int progress_text(const int16_t* slots, int var_count, char* buf);

// Calls the caller's solution callback for the assignment in `slots`, then
// ends the run when it stopped the search.
void tell_solution(search_control& c, const plan& order, uint64_t number, const int16_t* slots);

}  // namespace kalo
