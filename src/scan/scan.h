// Input and scanning: the 2048-byte input ring over the puzzle file and the
// table-driven scanner that cuts it into tokens, echoing every byte it
// consumes on the error stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/common.h"

namespace kalo {

// ---- Input ring ---------------------------------------------------------

inline constexpr int ring_size = 2048;
inline constexpr int half_size = 1024;
inline constexpr uint8_t end_mark = 255;

extern uint8_t input_ring[ring_size];
extern int token_start;
extern int token_end;

// Where the ring's bytes come from: an open descriptor (the puzzle file) or
// a block of memory (tests, fuzzing).  Either is read as a text stream:
// carriage returns are dropped and a byte 26 ends the input.
void input_from_fd(int fd);
void input_from_memory(const char* data, std::size_t size);

// Reads up to 1024 bytes into the half that begins at `pos` (0 or 1024) and
// puts end_mark behind them when fewer arrive.  Returns the number read.
int fill_half(int pos);
// The position after `pos`, filling the half it enters first.
int ring_advance(int pos);
// A new NUL-terminated copy of the bytes from `from` up to `to`, wrapping
// from 2047 to 0.
char* ring_copy(int from, int to);
// How many read calls the ring has made on its descriptor (tests).
long ring_read_calls();

// ---- Scanner ------------------------------------------------------------

// Character classes: each is the code of a byte that stands for it; the ten
// operator characters stand for themselves.
inline constexpr uint8_t illegal_class = '!';
inline constexpr uint8_t blank_class = ' ';
inline constexpr uint8_t word_class = '0';

inline constexpr int16_t start_state = 1;
inline constexpr int16_t dead_state = 2;
inline constexpr int scan_state_count = 17;
inline constexpr int scan_record_count = 30;
inline constexpr int no_row = INT16_MIN;
inline constexpr int max_word_length = 1024;

struct scan_record {
    int16_t state;
    uint8_t class_code;
    int16_t next;
};

extern const uint8_t class_table[256];
extern const scan_record scan_table[scan_record_count];
extern const int16_t token_of_state[scan_state_count];
extern int scan_rows[scan_state_count];

void build_scan_rows();
int16_t scan_move(int16_t state, uint8_t class_code);
// Builds the row index and fills the first half of the ring.
void scan_start();
token next_token();

}  // namespace kalo
