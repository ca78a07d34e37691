// The keyboard during the search: the progress text and the abort question
// on a key press, over either the terminal (see term/term.h) or a device the
// tests script; and what a program that runs KALO inside it asks of the
// search in their place: a stop, the progress text, each solution.
#include <algorithm>

#include "common/fatal.h"
#include "common/io.h"
#include "solve/solve.h"
#include "solve/solve_testing.h"
#include "term/term.h"

namespace kalo {
namespace {

const keyboard_device* scripted = nullptr;  // set by the tests between runs only
const int16_t* asking_slots = nullptr;      // the digit slots of the walk that asks (a scripted keyboard reads them)

}  // namespace

void keyboard_use(const keyboard_device* device) {
    scripted = device;
}

const keyboard_device* keyboard_scripted() {
    return scripted;
}

void keyboard_open(search_control& c, int var_count) {
    {
        std::lock_guard<std::mutex> guard(c.progress_lock);
        c.searching = true;
        c.var_count = var_count;
        c.searcher = std::this_thread::get_id();
    }
    if (c.scripted != nullptr) {
        c.hint->store(1, std::memory_order_relaxed);
        return;
    }
    if (c.terminal) {
        terminal_open();
        ticker_start(terminal_watched());
        c.terminal_opened = true;
    }
}

void keyboard_close(search_control& c) {
    if (c.terminal_opened) {
        ticker_stop();
        terminal_close();
        c.terminal_opened = false;
    }
    std::lock_guard<std::mutex> guard(c.progress_lock);
    c.searching = false;
    c.searches_ended++;
    c.progress_made.notify_all();  // a caller waiting for a progress text gets none
}

bool key_waiting(search_control& c) {
    if (c.scripted != nullptr) {
        return c.scripted->key_waiting();
    }
    return c.terminal_opened && terminal_key_waiting();
}

uint8_t read_key(search_control& c) {
    return c.scripted != nullptr ? c.scripted->read_key() : terminal_read_key();
}

void drain_keys(search_control& c) {
    while (key_waiting(c)) {
        read_key(c);
    }
}

const int16_t* keyboard_asking_slots() {
    return asking_slots;
}

int progress_text(const int16_t* slots, int var_count, char* buf) {
    char* p = buf;
    std::memcpy(p, "Progress: ", 10);
    p += 10;
    for (int k = 0; k < var_count; k++) {
        *p++ = static_cast<char>('0' + slots[k]);
    }
    *p++ = '/';
    for (int k = 0; k < var_count; k++) {
        *p++ = static_cast<char>('0' + 9 - k);
    }
    return static_cast<int>(p - buf);
}

int node_wants(search_control& c) {
    if (c.hint == &c.own_hint && c.scripted == nullptr) {
        c.own_hint.store(0, std::memory_order_relaxed);  // cleared first: a request from now on sets it again
    }
    // Two loads: a scripted keyboard has the walk look at every node.
    bool request = c.stop.load(std::memory_order_relaxed) || c.progress_wanted.load(std::memory_order_relaxed);
    return (request ? wants_request : 0) | (key_waiting(c) ? wants_key : 0);
}

void check_keyboard(search_control& c, const int16_t* digit_slots, int var_count) {
    if (c.scripted != nullptr) {
        asking_slots = digit_slots;
    }
    if (c.signals && attend_signals()) {
        out_flush(*c.io);  // the reports found so far reach their reader in good time
    }
    int asks = 0;
    if (c.poll != nullptr) {
        c.callback_slots = digit_slots;  // kalo_progress from the poll tells this node
        asks = c.poll(c.poll_context);
        c.callback_slots = nullptr;
        if ((asks & poll_flush) != 0) {
            out_flush(*c.io);
        }
    }
    if (int wants = node_wants(c); wants != 0) {
        answer_at_node(c, digit_slots, var_count, (wants & wants_key) != 0);
    }
    if ((asks & poll_soon) != 0) {
        c.hint->store(1, std::memory_order_relaxed);  // after node_wants, which clears it
    }
}

void answer_at_node(search_control& c, const int16_t* digit_slots, int var_count, bool key_waits) {
    run_io& io = *c.io;
    if (c.progress_wanted.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> guard(c.progress_lock);
        if (c.progress_wanted.load(std::memory_order_relaxed)) {
            int n = progress_text(digit_slots, var_count, c.progress_text);
            c.progress_text[n] = '\0';
            c.progress_wanted.store(false, std::memory_order_relaxed);
            c.progress_count++;
            c.progress_made.notify_all();
        }
    }
    if (c.stop.load(std::memory_order_relaxed)) {
        fatal("Yes.", 2);
    }
    if (!key_waits) {
        return;
    }
    char text[sizeof c.progress_text];
    err_bytes(io, text, static_cast<std::size_t>(progress_text(digit_slots, var_count, text)));
    drain_keys(c);
    if (c.scripted == nullptr) {
        terminal_answering(true);
    }
    out_text(io, ". Abort? [y/N] ");
    out_flush(io);
    uint8_t answer = read_key(c);
    if (c.scripted == nullptr) {
        terminal_answering(false);
    }
    if (answer == 'Y' || answer == 'y') {
        fatal("Yes.", 2);
    }
    err_text(io, "No.\n");
    drain_keys(c);
}

void tell_solution(search_control& c, const plan& o, uint64_t number, const int16_t* slots) {
    // The report's order: ascending digits, read through each digit's
    // letter.  (Against a scan of every letter for every digit, for
    // ABCDEFGHIJ=ABCDEFGHIJ's 3,628,800 solutions to a callback that drops
    // them, without report text, one thread: 196 against 428 ms, hyperfine
    // means of 15 runs side by side; 4.34 against 6.41 billion instructions,
    // callgrind.)
    int8_t letter_of[max_vars];
    std::fill(letter_of, letter_of + max_vars, int8_t{-1});
    for (int k = 0; k < o.var_count; k++) {
        letter_of[slots[k]] = static_cast<int8_t>(k);
    }
    uint8_t letters[max_vars + 1];
    uint8_t digits[max_vars];
    int n = 0;
    for (int g = 0; g < max_vars; g++) {
        if (letter_of[g] >= 0) {
            letters[n] = o.var_table[letter_of[g]];
            digits[n] = static_cast<uint8_t>(g);
            n++;
        }
    }
    letters[n] = 0;
    c.callback_slots = slots;
    c.on_solution(c.solution_context, number, letters, digits, n);
    c.callback_slots = nullptr;
}

}  // namespace kalo
