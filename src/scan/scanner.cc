// The scanner: a small automaton over byte classes that takes the longest
// token it can and never backs up, echoing each byte as it consumes it.
#include <cstring>

#include "common/fatal.h"
#include "common/io.h"
#include "scan/scan.h"

namespace kalo {

// The mark, when the file's first three bytes are it, is echoed and
// skipped.  The ring holds it then as its own first three bytes: no
// carriage return stood before or inside it.
void scan_start(scanner& s) {
    fill_half(s, 0);
    if (s.head_read == sizeof byte_order_mark && s.head_is_mark) {
        echo_bytes(*s.io, s.input_ring, sizeof byte_order_mark, ring_slack);
        s.token_start = sizeof byte_order_mark;
        s.token_end = s.token_start;
    }
}

token next_token_slow(scanner& s, arena& words) {
    // Skip blanks; an illegal byte is echoed, then reported.
    for (;;) {
        uint8_t b = s.input_ring[s.token_start];
        if (b == end_mark) {
            return token{no_t, nullptr};
        }
        uint8_t c = class_table[b];
        if (c != blank_class && c != illegal_class) {
            break;
        }
        echo_byte(*s.io, b);
        if (c == illegal_class) {
            fatal("Error: illegal character.", 1);
        }
        s.token_start = ring_advance(s, s.token_start);
    }

    // Match the longest token; the byte that stops it stays in the ring.
    s.token_end = s.token_start;
    int16_t state = start_state;
    int length = 0;
    for (;;) {
        uint8_t b = s.input_ring[s.token_end];
        if (b == end_mark) {
            break;
        }
        int16_t next = byte_moves.next[state][b];
        if (next == dead_state) {
            break;
        }
        if (length == max_word_length) {
            fatal("Error: number word too long.", 1);  // the ring holds no more of it
        }
        echo_byte(*s.io, b);
        state = next;
        length++;
        s.token_end = ring_advance(s, s.token_end);
    }

    token t{token_of_state[state], nullptr};
    if (t.code == num_t) {
        t.text = word_text(s, words, s.token_start, s.token_end);
    }
    s.token_start = s.token_end;
    return t;
}

}  // namespace kalo
