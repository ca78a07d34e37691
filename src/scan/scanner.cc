// The scanner: a small automaton over byte classes that takes the longest
// token it can and never backs up, echoing each byte as it consumes it.
#include "scan/scan.h"

namespace kalo {

int scan_rows[scan_state_count];

// A state's row is placed by its first record: row start = index - class.
void build_scan_rows() {
    for (int& row : scan_rows) {
        row = no_row;
    }
    for (int i = 0; i < scan_record_count; i++) {
        int s = scan_table[i].state;
        if (scan_rows[s] == no_row) {
            scan_rows[s] = i - scan_table[i].class_code;
        }
    }
}

int16_t scan_move(int16_t state, uint8_t class_code) {
    if (state < 0 || state >= scan_state_count || scan_rows[state] == no_row) {
        return dead_state;
    }
    int i = scan_rows[state] + class_code;
    if (i < 0 || i >= scan_record_count || scan_table[i].state != state) {
        return dead_state;
    }
    return scan_table[i].next;
}

void scan_start() {
    build_scan_rows();
    fill_half(0);
}

token next_token() {
    // Skip blanks; an illegal byte is echoed, then reported.
    for (;;) {
        uint8_t b = input_ring[token_start];
        if (b == end_mark) {
            return token{no_t, nullptr};
        }
        uint8_t c = class_table[b];
        if (c != blank_class && c != illegal_class) {
            break;
        }
        echo_byte(b);
        if (c == illegal_class) {
            fatal("Error: illegal character.", 1);
        }
        token_start = ring_advance(token_start);
    }

    // Match the longest token; the byte that stops it stays in the ring.
    token_end = token_start;
    int16_t state = start_state;
    int length = 0;
    for (;;) {
        uint8_t b = input_ring[token_end];
        if (b == end_mark) {
            break;
        }
        int16_t next = scan_move(state, class_table[b]);
        if (next == dead_state) {
            break;
        }
        if (length == max_word_length) {
            fatal("Error: number word too long.", 1);  // the ring holds no more of it
        }
        echo_byte(b);
        state = next;
        length++;
        token_end = ring_advance(token_end);
    }

    token t{token_of_state[state], nullptr};
    if (t.code == num_t) {
        t.text = ring_copy(token_start, token_end);
    }
    token_start = token_end;
    return t;
}

}  // namespace kalo
