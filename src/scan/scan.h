// Input and scanning: the 2048-byte input ring over the puzzle file and the
// table-driven scanner that cuts it into tokens, echoing every byte it
// consumes on the error stream.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/arena.h"
#include "common/io.h"
#include "common/tree.h"

namespace kalo {

// ---- Input ring ---------------------------------------------------------

inline constexpr int ring_size = 2048;
inline constexpr int half_size = 1024;
inline constexpr uint8_t end_mark = 255;
// Zero bytes behind the ring, never written: a read of a fixed size from
// any position of the ring stays inside the scanner, and a word never
// runs into them.
inline constexpr int ring_slack = 16;

// The scanner's whole state: the ring, where the next token starts, and
// where the bytes come from.  A zeroed one reads nothing until given a
// source.
struct scanner {
    uint8_t input_ring[ring_size + ring_slack] = {};
    int token_start;
    int token_end;  // the end of the token being matched byte by byte
    int source_fd = -1;
    bool source_regular = false;  // a regular file: a read never waits
    const char* source_data = nullptr;
    std::size_t source_left = 0;
    bool source_ended = false;
    // Of the source's first three bytes as read (before the carriage
    // returns are dropped), how many have been read, and whether they are
    // the byte-order mark's so far.
    int head_read = 0;
    bool head_is_mark = true;
    // The texts of the last two short words, taken in turn.
    char short_words[2][word_in_place + 1] = {};
    int short_turn = 0;
    int word_length = 0;  // the length of the last word returned
    run_io* io = nullptr;  // the run's output, for the echo
};

// Where the ring's bytes come from: an open descriptor (the puzzle file) or
// a block of memory (the library, tests, fuzzing; `data` never null, since
// it marks the source as memory).  Either is read as a text stream:
// carriage returns are dropped and a byte 26 ends the input.
void input_from_fd(scanner& s, int fd);
void input_from_memory(scanner& s, const char* data, std::size_t size);

// Reads up to 1024 bytes into the half that begins at `pos` (0 or 1024) and
// puts end_mark behind them when fewer arrive.  Returns the number read.
int fill_half(scanner& s, int pos);
// The position after `pos`, filling the half it enters first.
inline int ring_advance(scanner& s, int pos) {
    int next = (pos + 1) % ring_size;
    if (next == 0 || next == half_size) {
        fill_half(s, next);
    }
    return next;
}
// A new NUL-terminated copy in `words` of the bytes from `from` up to `to`,
// wrapping from 2047 to 0.
char* ring_copy(const scanner& s, arena& words, int from, int to);

// ---- Scanner ------------------------------------------------------------

// Character classes: each is the code of a byte that stands for it; the
// characters of the operators' spellings stand for themselves.
inline constexpr uint8_t illegal_class = '!';
inline constexpr uint8_t blank_class = ' ';
inline constexpr uint8_t word_class = '0';

// The automaton's states by number, as scan_tables.cc makes them from
// operator_table: 0 is no state (the fillers of the packed records), then
// the start, the dead state, and one state for each token code from num_t
// on, the state of the token whose spelling has been read.
inline constexpr int16_t start_state = 1;
inline constexpr int16_t dead_state = 2;
inline constexpr int16_t token_state(int16_t code) { return static_cast<int16_t>(code + 2); }
inline constexpr int16_t word_state = token_state(num_t);  // inside a number word
inline constexpr int scan_state_count = token_state(uminus);  // uminus follows the last token code
// byte_moves holds a state in a byte.
static_assert(scan_state_count <= 256);
inline constexpr int max_word_length = 1024;

extern const std::array<uint8_t, 256> class_table;
extern const std::array<int16_t, scan_state_count> token_of_state;

// The state after `state` on a byte of class `class_code`; dead_state when
// the token cannot go on.
int16_t scan_move(int16_t state, uint8_t class_code);
// The same moves by byte, the class looked up in them: next[state][b] is
// scan_move(state, class_table[b]), read in one step.
struct byte_move_table {
    uint8_t next[scan_state_count][256];
};
extern const byte_move_table byte_moves;
// Whether a state has no move on any byte: its token is whole as soon as it
// is reached, with no look at the byte after it.
extern const std::array<bool, scan_state_count> token_whole;
// The token that byte b makes alone, whatever follows it: the start
// state's move on it leads to a state with no move; no_t for any other
// byte.
extern const std::array<int16_t, 256> one_byte_token;
// The UTF-8 byte-order mark, which some editors write at the very start
// of a file: there, as the file's first three bytes, it is not part of
// the puzzle; anywhere else its bytes are letters.
inline constexpr uint8_t byte_order_mark[] = {0xEF, 0xBB, 0xBF};

// Fills the first half of the ring, and skips the byte-order mark there.
void scan_start(scanner& s);

// The text of a word of `length` bytes at `from` that does not wrap, as
// next_token hands it over.  A short one lies in a slot whose first
// word_in_place bytes may all be read: those past the word are zero.
inline char* word_text_unwrapped(scanner& s, arena& words, int from, int length) {
    s.word_length = length;
    if (static_cast<std::size_t>(length) > word_in_place) {
        return ring_copy(s, words, from, from + length);
    }
    // The parser makes a short word into a leaf, which copies it, before
    // it reads the word after next: two slots in turn suffice.
    char* text = s.short_words[s.short_turn];
    s.short_turn ^= 1;
    // One move of fixed size (the slack behind the ring keeps it inside),
    // the bytes past the word made zero: one store, which a later read of
    // all eight bytes takes whole.
    static_assert(word_in_place <= ring_slack);
    uint64_t bytes;
    std::memcpy(&bytes, s.input_ring + from, sizeof bytes);
    const uint64_t all = ~uint64_t{0};
    // A word has a byte at least, so this shifts by less than 64.
    const auto past = static_cast<unsigned>(8 * (word_in_place - static_cast<std::size_t>(length)));
    bytes &= std::endian::native == std::endian::little ? all >> past : all << past;
    std::memcpy(text, &bytes, sizeof bytes);
    text[word_in_place] = '\0';
    return text;
}

// The same for the word from `from` up to `to`, wrapping from 2047 to 0.
inline char* word_text(scanner& s, arena& words, int from, int to) {
    int length = (to - from) & (ring_size - 1);
    if (from + length <= ring_size || static_cast<std::size_t>(length) > word_in_place) {
        return word_text_unwrapped(s, words, from, length);  // ring_copy takes a wrapped one too
    }
    s.word_length = length;
    char* text = s.short_words[s.short_turn];
    s.short_turn ^= 1;
    std::memset(text, 0, word_in_place + 1);
    for (int i = 0; i < length; i++) {
        text[i] = static_cast<char>(s.input_ring[(from + i) & (ring_size - 1)]);
    }
    return text;
}

// Whether byte `b` belongs to a word, by the ranges the word class
// covers: digits, letters and the bytes 128 to 254.  The class table is
// the definition; the tests hold this to it for every byte.
constexpr bool word_byte(uint8_t b) {
    const unsigned folded = b | 0x20u;  // upper-case letters onto lower-case ones
    return (b >= '0' && b <= '9') || (folded >= 'a' && folded <= 'z') || (b >= 0x80 && b != end_mark);
}
constexpr std::array<bool, 256> word_bytes() {
    std::array<bool, 256> in_word{};
    for (int b = 0; b < 256; b++) {
        in_word[static_cast<std::size_t>(b)] = word_byte(static_cast<uint8_t>(b));
    }
    return in_word;
}
inline constexpr std::array<bool, 256> is_word_byte = word_bytes();

// The position of the first byte from `at` on that ends a word, looking
// no further than `limit`: `limit` itself when the word reaches it.  With
// SSE2, sixteen bytes a step are tested against the word's byte ranges at
// once while sixteen lie inside the ring (bytes past `limit` are read but
// never decide anything); the rest go a byte at a time.
inline int word_end(const uint8_t* ring, int at, int limit) {
#if defined(__SSE2__)
    while (at + 16 <= ring_size) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + at));
        // Signed compares: the bytes 128 to 254 are -128 to -2.
        const __m128i high = _mm_cmplt_epi8(x, _mm_set1_epi8(-1));
        const __m128i digit =
            _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
        const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                             _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
        const auto in_word =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(high, _mm_or_si128(digit, letter))));
        if (in_word != 0xFFFFu) {
            const int end = at + std::countr_one(in_word);
            return end < limit ? end : limit;
        }
        at += 16;
        if (at >= limit) {
            return limit;
        }
    }
#endif
    while (at < limit && word_byte(ring[at])) {
        at++;
    }
    return at;
}

// The next token taken byte by byte: across the end of a half (which fills
// the next one), at the end of the input and at an illegal byte.
token next_token_slow(scanner& s, arena& words);

// The next token.  The text of a word that a leaf keeps in place (up to
// word_in_place bytes) is the scanner's own and lasts until the second word
// after it; a longer one is copied into `words`.  Its length is left in
// `word_length`.
//
// Most tokens, with the blanks before them, lie inside the half being read
// and end before its last byte: they are matched here, a word by its byte
// ranges and anything else by the table, and echoed in one piece when they
// are taken, which writes what the byte-by-byte echo would (the slack
// behind the ring keeps the echo's fixed-size move inside the scanner).
// Anything else goes the slow way from the start, since nothing has been
// consumed yet.
[[gnu::always_inline]] inline token next_token(scanner& s, arena& words) {
    const uint8_t* ring = s.input_ring;
    const int start = s.token_start;
    // An operator or parenthesis of one byte right at the start, short of
    // the half's last byte.
    const int16_t single = one_byte_token[ring[start]];
    if (single != no_t && ((start + 1) & (half_size - 1)) != 0) {
        echo_bytes(*s.io, ring + start, 1, ring_slack);
        s.token_start = start + 1;
        return token{single, nullptr};
    }
    // Where the next half begins, worked out only where it is needed.
    const auto limit = [start] { return start < half_size ? half_size : ring_size; };
    int at = start;
    // A token starts where the start state has a move on the byte.
    int16_t state = byte_moves.next[start_state][ring[at]];
    while (state == dead_state) [[unlikely]] {
        if (class_table[ring[at]] != blank_class || ++at == limit()) {
            return next_token_slow(s, words);  // the end mark, an illegal byte or the half's end
        }
        state = byte_moves.next[start_state][ring[at]];
    }
    const int first = at++;
    if (state == word_state) {
        // Most words are short: their bytes are looked up one by one (the
        // slack stops a word at the ring's end), and a long one goes on
        // sixteen at a time.
        int i = 1;
        while (i < static_cast<int>(word_in_place) && is_word_byte[ring[at]]) {
            at++;
            i++;
        }
        if (i == static_cast<int>(word_in_place)) {
            at = word_end(ring, at < limit() ? at : limit(), limit());
        }
        // A word that reaches the half's end, or looks past it, may go on
        // in the next half: its end lies in another half than its start.
        if (((at ^ start) & ~(half_size - 1)) != 0) {
            return next_token_slow(s, words);
        }
        echo_bytes(*s.io, ring + start, static_cast<std::size_t>(at - start), ring_slack);
        s.token_start = at;
        return token{num_t, word_text_unwrapped(s, words, first, at - first)};
    }
    // An operator: one byte, or two for "<=", "<>" and ">=".
    while (!token_whole[state] && at < limit()) {
        int16_t next = byte_moves.next[state][ring[at]];
        if (next == dead_state) {
            break;
        }
        state = next;
        at++;
    }
    if (at == limit()) {
        // The token may go on in the next half, or ends where the position
        // must enter it, which fills it: the byte-by-byte way does both.
        return next_token_slow(s, words);
    }
    echo_bytes(*s.io, ring + start, static_cast<std::size_t>(at - start), ring_slack);
    s.token_start = at;
    return token{token_of_state[state], nullptr};
}

}  // namespace kalo
