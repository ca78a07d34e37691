// The keyboard during the search: the progress text and the abort question
// on a key press, over either the terminal or a device the tests script.
#include "solve/solve.h"

namespace kalo {

volatile std::sig_atomic_t key_hint = 0;

namespace {

const keyboard_device* scripted = nullptr;

// The terminal side: no key is ever waiting until the terminal is watched.
bool terminal_key_waiting() {
    return false;
}

uint8_t terminal_read_key() {
    return 0;
}

void err_digit(int d) {
    char c = static_cast<char>('0' + d);
    err_bytes(&c, 1);
}

}  // namespace

void keyboard_use(const keyboard_device* device) {
    scripted = device;
    key_hint = device != nullptr ? 1 : 0;
}

void keyboard_open() {
    if (scripted != nullptr) {
        key_hint = 1;
    }
}

void keyboard_close() {}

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

void check_keyboard() {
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
    out_text(". Abort? [y/N] ");
    out_flush();
    uint8_t answer = read_key();
    if (answer == 'Y' || answer == 'y') {
        fatal("Yes.", 2);
    }
    err_text("No.\n");
    drain_keys();
}

}  // namespace kalo
