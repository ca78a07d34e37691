// The shared vocabulary of KALO: token codes and grammar symbols, the token
// and tree records, the fixed tables that the phases hand on to each other,
// the one way out (`fatal`), the run arena and the two output streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalo {

// ORDER symbol: token codes 0 to 14 are what the scanner returns; the rest
// are the parse tables' column classes, the negation node and nonterminals.
enum symbol : int16_t {
    no_t, num_t, add_t, sub_t, mul_t, div_t, mod_t, left_t, right_t,
    lt_t, eq_t, gt_t, le_t, ne_t, ge_t,
    any, mulop, relop, uminus, program, boolean, expr,
};
inline constexpr int symbol_count = expr + 1;

// What the scanner hands over: a code and, for num_t only, the word's text.
struct token {
    int16_t code;
    char* text;
};

// A tree node.  A number leaf (op num_t) keeps its word in `text`; a
// negation (op uminus) keeps its operand in `right`; binary and relation
// nodes use both `left` and `right`.
struct expr_node {
    int16_t op;
    expr_node* left;
    union {
        expr_node* right;
        const char* text;
    };
};

inline constexpr int max_vars = 10;
inline constexpr int max_conds = 100;
inline constexpr int max_depth = 10;

// Filled by the parser, reordered by the plan, read by the search.
extern uint8_t var_table[max_vars + 1];
extern int16_t var_count;
extern expr_node* cond_list[max_conds];
extern expr_node* input_conds[max_conds];
extern int16_t cond_count;
extern uint8_t use_table[max_conds][max_vars];
extern uint8_t ready_table[max_conds][max_depth + 1];
extern uint8_t letter_map[256];
extern int16_t digit_slots[max_vars];
extern int16_t divzero_flag;
extern int32_t solution_count;

// Puts every shared table back to its state at program start, so that a
// whole run can be repeated in one process (tests, fuzzing).
void reset_tables();

// What `fatal` throws; `main` (or a test) catches it, writes the message and
// returns the status.
struct fatal_error {
    const char* message;
    int status;
};

// Ends the run: the catcher writes "\n", the message and "\n" on the error
// stream and exits with the status.  Never returns.
[[noreturn]] void fatal(const char* message, int status);

// A small block held back from the heap while the program runs and given
// back just before `fatal` throws, so that with the heap exhausted the
// exception can still be made and the run ends with its message.  Taking it
// fails only when the heap has nothing at all; releasing says whether there
// was one.
bool memory_reserve_take();
bool memory_reserve_release();

// The run arena: texts and nodes live until the run ends.  Failure to get
// memory ends the run with `what` as a "Memory error: ..." message.
void* arena_alloc(std::size_t size, std::size_t align, const char* what);
void arena_release();
std::size_t arena_bytes();

// ---- Output streams ----------------------------------------------------
//
// The echo of the puzzle file is staged in a small buffer and flushed before
// any other write to either stream, so both streams always hold what a
// byte-by-byte echo would give.  Other error-stream texts are written at
// once.  Standard output goes through one large buffer; a failed write
// there ends the run with "File error: cannot write standard output.".

inline constexpr std::size_t out_buffer_size = std::size_t{1} << 18;

struct out_buffer {
    char* pos;
    char* end;
};
extern out_buffer out;

void out_flush_full();  // the buffer is full or a flush point was reached

inline void out_char(char c) {
    if (out.pos == out.end) {
        out_flush_full();
    }
    *out.pos++ = c;
}
// Makes sure `n` bytes (at most out_buffer_size) can be written at out.pos.
inline void out_make_room(std::size_t n) {
    if (static_cast<std::size_t>(out.end - out.pos) < n) {
        out_flush_full();
    }
}
void out_bytes(const char* p, std::size_t n);
void out_text(const char* s);
void out_flush();
bool out_is_terminal();  // flush after every report when it is

void echo_byte(uint8_t b);
void echo_flush();
void err_text(const char* s);
void err_bytes(const char* p, std::size_t n);

// Sets the streams up for a run: to the process's descriptors 1 and 2, or,
// when `out_capture` and `err_capture` are given, into those strings (tests).
void io_start(std::string* out_capture, std::string* err_capture);
// Flushes the echo and standard output at the end of a run; write errors on
// standard output end the run through `fatal`.
void io_finish();
// Flushes what can be flushed after a fatal error, never throwing.
void io_finish_quietly();

}  // namespace kalo
