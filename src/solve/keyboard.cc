// The keyboard during the search: the progress text and the abort question
// on a key press, over either the terminal (see term/term.h) or a device the
// tests script.
#include "common/fatal.h"
#include "common/io.h"
#include "solve/solve.h"
#include "solve/solve_testing.h"
#include "term/term.h"

namespace kalo {
namespace {

const keyboard_device* scripted = nullptr;
const int16_t* asking_slots = nullptr;  // the digit slots of the walk that asks (a scripted keyboard reads them)
bool terminal_allowed = true;  // off for runs inside another program (tests, fuzzing)
bool terminal_opened = false;

void err_digit(int d) {
    char c = static_cast<char>('0' + d);
    err_bytes(&c, 1);
}

}  // namespace

void keyboard_use(const keyboard_device* device) {
    scripted = device;
    key_hint = device != nullptr ? 1 : 0;
}

void keyboard_use_terminal(bool on) {
    terminal_allowed = on;
}

void keyboard_open() {
    if (scripted != nullptr) {
        key_hint = 1;
        return;
    }
    if (terminal_allowed) {
        terminal_open();
        ticker_start(terminal_watched());
        terminal_opened = true;
    }
}

void keyboard_close() {
    if (terminal_opened) {
        ticker_stop();
        terminal_close();
        terminal_opened = false;
    }
}

bool key_waiting() {
    return scripted != nullptr ? scripted->key_waiting() : terminal_key_waiting();
}

uint8_t read_key() {
    return scripted != nullptr ? scripted->read_key() : terminal_read_key();
}

void drain_keys() {
    while (key_waiting()) {
        read_key();
    }
}

const int16_t* keyboard_asking_slots() {
    return asking_slots;
}

void check_keyboard(const int16_t* digit_slots, int var_count) {
    asking_slots = digit_slots;
    if (attend_signals()) {
        out_flush();  // the reports found so far reach their reader in good time
    }
    if (!key_waiting()) {
        return;
    }
    err_text("Progress: ");
    for (int k = 0; k < var_count; k++) {
        err_digit(digit_slots[k]);
    }
    err_text("/");
    for (int k = 0; k < var_count; k++) {
        err_digit(9 - k);
    }
    drain_keys();
    if (scripted == nullptr) {
        terminal_answering(true);
    }
    out_text(". Abort? [y/N] ");
    out_flush();
    uint8_t answer = read_key();
    if (scripted == nullptr) {
        terminal_answering(false);
    }
    if (answer == 'Y' || answer == 'y') {
        fatal("Yes.", 2);
    }
    err_text("No.\n");
    drain_keys();
}

}  // namespace kalo
