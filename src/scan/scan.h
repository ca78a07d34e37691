// Input and scanning: the 2048-byte input ring over the puzzle file and the
// table-driven scanner that cuts it into tokens, echoing every byte it
// consumes on the error stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/arena.h"
#include "common/tree.h"

namespace kalo {

// ---- Input ring ---------------------------------------------------------

inline constexpr int ring_size = 2048;
inline constexpr int half_size = 1024;
inline constexpr uint8_t end_mark = 255;

// The scanner's whole state: the ring, the current token's span and where
// the bytes come from.  A zeroed one reads nothing until given a source.
struct scanner {
    uint8_t input_ring[ring_size];
    int token_start;
    int token_end;
    int source_fd = -1;
    const char* source_data = nullptr;
    std::size_t source_left = 0;
    bool source_ended = false;
    long read_calls = 0;  // read(2) calls on the descriptor, for the tests
};

// Where the ring's bytes come from: an open descriptor (the puzzle file) or
// a block of memory (tests, fuzzing).  Either is read as a text stream:
// carriage returns are dropped and a byte 26 ends the input.
void input_from_fd(scanner& s, int fd);
void input_from_memory(scanner& s, const char* data, std::size_t size);

// Reads up to 1024 bytes into the half that begins at `pos` (0 or 1024) and
// puts end_mark behind them when fewer arrive.  Returns the number read.
int fill_half(scanner& s, int pos);
// The position after `pos`, filling the half it enters first.
int ring_advance(scanner& s, int pos);
// A new NUL-terminated copy in `words` of the bytes from `from` up to `to`,
// wrapping from 2047 to 0.
char* ring_copy(const scanner& s, arena& words, int from, int to);

// ---- Scanner ------------------------------------------------------------

// Character classes: each is the code of a byte that stands for it; the ten
// operator characters stand for themselves.
inline constexpr uint8_t illegal_class = '!';
inline constexpr uint8_t blank_class = ' ';
inline constexpr uint8_t word_class = '0';

inline constexpr int16_t start_state = 1;
inline constexpr int16_t dead_state = 2;
inline constexpr int scan_state_count = 17;
inline constexpr int max_word_length = 1024;

extern const uint8_t class_table[256];
extern const int16_t token_of_state[scan_state_count];

// The state after `state` on a byte of class `class_code`; dead_state when
// the token cannot go on.
int16_t scan_move(int16_t state, uint8_t class_code);
// Fills the first half of the ring.
void scan_start(scanner& s);
// The next token; a word's text is copied into `words`.
token next_token(scanner& s, arena& words);

}  // namespace kalo
