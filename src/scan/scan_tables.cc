// The scanner's tables, made at compile time from operator_table: the byte
// classes, the automaton over them packed by row displacement, the token
// that each state stands for, and the same moves spread out by byte.
#include <array>

#include "scan/scan.h"

namespace kalo {
namespace {

// The tokens the scanner returns: num_t and the codes after it up to
// uminus, each spelt as operator_table says (num_t, a word, has no
// spelling).
constexpr bool scanned_token(int code) { return code > num_t && code < uminus; }
constexpr const char* spelling_of(int code) { return operator_table[code].spelling; }
constexpr int spelling_length(int code) {
    int n = 0;
    while (spelling_of(code)[n] != '\0') {
        n++;
    }
    return n;
}

constexpr bool operator_byte(int b) {
    for (int code = 0; code < symbol_count; code++) {
        for (int i = 0; scanned_token(code) && i < spelling_length(code); i++) {
            if (static_cast<unsigned char>(spelling_of(code)[i]) == b) {
                return true;
            }
        }
    }
    return false;
}

// The bytes of a number word, as ranges: digits, letters and the bytes 128
// to 254 (255 is the end mark).  The documents' test and the page's build
// read this table and the next as they stand (tools/code_tables.pl).
struct byte_range {
    int first;
    int last;
};
constexpr byte_range word_bytes[] = {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {128, 254}};

// The blanks between tokens.
constexpr char blank_bytes[] = {'\t', '\n', '\r', ' '};

constexpr bool word_byte(int b) {
    for (const byte_range& r : word_bytes) {
        if (b >= r.first && b <= r.last) {
            return true;
        }
    }
    return false;
}

constexpr bool blank_byte(int b) {
    for (char c : blank_bytes) {
        if (b == c) {
            return true;
        }
    }
    return false;
}

constexpr std::array<uint8_t, 256> make_class_table() {
    std::array<uint8_t, 256> classes{};
    for (int b = 0; b < 256; b++) {
        uint8_t c = illegal_class;
        if (blank_byte(b)) {
            c = blank_class;
        } else if (word_byte(b)) {
            c = word_class;
        } else if (operator_byte(b)) {
            c = static_cast<uint8_t>(b);
        }
        classes[static_cast<std::size_t>(b)] = c;
    }
    return classes;
}

}  // namespace

// class_table[b] is the class code of byte b: blanks, word bytes (digits,
// letters and bytes 128 to 254), each character of an operator's spelling
// as its own class, and every other byte illegal.  Byte 255 is the end
// mark and is tested before any class is looked up.
constexpr std::array<uint8_t, 256> class_table = make_class_table();

namespace {

// The moves, state by state: a word byte from the start or inside a word
// leads into the word; the first byte of a spelling from the start leads to
// the state of the one-byte token, and each further byte from the state of
// the spelling so far to that of the longer one.  Every state a move
// reaches stands for a token, so the scanner never backs up: a spelling
// whose shorter part is no token stops the build here.
struct scan_edge {
    int16_t from;
    uint8_t on;
    int16_t to;
};

constexpr int spelling_count() {
    int n = 0;
    for (int code = 0; code < symbol_count; code++) {
        n += scanned_token(code) ? 1 : 0;
    }
    return n;
}
constexpr int edge_count = 2 + spelling_count();

constexpr int16_t state_of_spelling(const char* text, int length) {
    for (int code = 0; code < symbol_count; code++) {
        if (!scanned_token(code) || spelling_length(code) != length) {
            continue;
        }
        bool same = true;
        for (int i = 0; i < length; i++) {
            same = same && spelling_of(code)[i] == text[i];
        }
        if (same) {
            return token_state(static_cast<int16_t>(code));
        }
    }
    return dead_state;
}

constexpr std::array<scan_edge, edge_count> make_edges() {
    std::array<scan_edge, edge_count> edges{};
    edges[0] = {start_state, word_class, word_state};
    edges[1] = {word_state, word_class, word_state};
    int n = 2;
    for (int code = 0; code < symbol_count; code++) {
        if (!scanned_token(code)) {
            continue;
        }
        int length = spelling_length(code);
        int16_t from = length == 1 ? start_state : state_of_spelling(spelling_of(code), length - 1);
        edges[static_cast<std::size_t>(n++)] = {from, static_cast<uint8_t>(spelling_of(code)[length - 1]),
                                                token_state(static_cast<int16_t>(code))};
    }
    return edges;
}
constexpr std::array<scan_edge, edge_count> scan_edges = make_edges();

constexpr bool every_edge_from_a_token() {
    for (const scan_edge& e : scan_edges) {
        if (e.from == dead_state) {
            return false;
        }
    }
    return true;
}
static_assert(every_edge_from_a_token(), "each shorter part of a spelling is a token of its own");

// The records of scan_table, packed by row displacement: the record of
// state s on class c sits at index scan_rows[s] + c, and belongs to s only
// if its state field says so; any other answer is a miss (dead_state).
// The rows are laid one after another in state order, each from its lowest
// class, and records of state 0 fill the gaps inside a row.
struct scan_record {
    int16_t state;
    uint8_t class_code;
    int16_t next;
};

struct row_span {
    int lowest = 256;
    int highest = -1;
};

constexpr std::array<row_span, scan_state_count> row_spans() {
    std::array<row_span, scan_state_count> spans{};
    for (const scan_edge& e : scan_edges) {
        row_span& r = spans[static_cast<std::size_t>(e.from)];
        r.lowest = e.on < r.lowest ? e.on : r.lowest;
        r.highest = e.on > r.highest ? e.on : r.highest;
    }
    return spans;
}
constexpr std::array<row_span, scan_state_count> spans = row_spans();

constexpr int count_records() {
    int n = 0;
    for (const row_span& r : spans) {
        n += r.highest >= 0 ? r.highest - r.lowest + 1 : 0;
    }
    return n;
}
constexpr int scan_record_count = count_records();
constexpr int no_row = INT16_MIN;

struct packed_table {
    std::array<scan_record, scan_record_count> records{};
    std::array<int, scan_state_count> rows{};
};

constexpr packed_table pack_rows() {
    packed_table t{};
    for (scan_record& r : t.records) {
        r = {0, illegal_class, 0};
    }
    int next = 0;
    for (int s = 0; s < scan_state_count; s++) {
        const row_span& span = spans[static_cast<std::size_t>(s)];
        t.rows[static_cast<std::size_t>(s)] = span.highest >= 0 ? next - span.lowest : no_row;
        next += span.highest >= 0 ? span.highest - span.lowest + 1 : 0;
    }
    for (const scan_edge& e : scan_edges) {
        auto i = static_cast<std::size_t>(t.rows[static_cast<std::size_t>(e.from)] + e.on);
        t.records[i] = {e.from, e.on, e.to};
    }
    return t;
}
constexpr packed_table packed = pack_rows();
constexpr const std::array<scan_record, scan_record_count>& scan_table = packed.records;
constexpr const std::array<int, scan_state_count>& scan_rows = packed.rows;

// The rows as they were laid out by hand before they were made here.
static_assert(scan_record_count == 30 && scan_rows[start_state] == -'%' && scan_rows[word_state] == 26 - word_class);

constexpr std::array<int16_t, scan_state_count> make_token_of_state() {
    std::array<int16_t, scan_state_count> tokens{};
    for (int16_t code = num_t; code < uminus; code++) {
        tokens[static_cast<std::size_t>(token_state(code))] = code;
    }
    return tokens;
}

}  // namespace

// The token that a state stands for when matching stops.
constexpr std::array<int16_t, scan_state_count> token_of_state = make_token_of_state();

namespace {

constexpr int16_t move_on_class(int16_t state, uint8_t class_code) {
    if (state < 0 || state >= scan_state_count || scan_rows[state] == no_row) {
        return dead_state;
    }
    int i = scan_rows[state] + class_code;
    if (i < 0 || i >= scan_record_count || scan_table[i].state != state) {
        return dead_state;
    }
    return scan_table[i].next;
}

constexpr byte_move_table make_byte_moves() {
    byte_move_table moves{};
    for (int state = 0; state < scan_state_count; state++) {
        for (int b = 0; b < 256; b++) {
            moves.next[state][b] = static_cast<uint8_t>(move_on_class(static_cast<int16_t>(state), class_table[b]));
        }
    }
    return moves;
}

}  // namespace

int16_t scan_move(int16_t state, uint8_t class_code) {
    return move_on_class(state, class_code);
}

constexpr byte_move_table byte_moves = make_byte_moves();

namespace {

constexpr std::array<bool, scan_state_count> states_with_no_move() {
    std::array<bool, scan_state_count> whole{};
    for (int state = 0; state < scan_state_count; state++) {
        whole[static_cast<std::size_t>(state)] = true;
        for (int b = 0; b < 256; b++) {
            if (byte_moves.next[state][b] != dead_state) {
                whole[static_cast<std::size_t>(state)] = false;
            }
        }
    }
    return whole;
}

}  // namespace

constexpr std::array<bool, scan_state_count> token_whole = states_with_no_move();
static_assert(!token_whole[word_state] && !token_whole[token_state(lt_t)] && token_whole[token_state(add_t)] &&
              token_whole[token_state(le_t)]);

namespace {

constexpr std::array<int16_t, 256> tokens_of_one_byte() {
    std::array<int16_t, 256> tokens{};
    for (int b = 0; b < 256; b++) {
        const int16_t state = byte_moves.next[start_state][b];
        if (state != dead_state && token_whole[static_cast<std::size_t>(state)]) {
            tokens[static_cast<std::size_t>(b)] = token_of_state[state];
        }
    }
    return tokens;
}

}  // namespace

constexpr std::array<int16_t, 256> one_byte_token = tokens_of_one_byte();
static_assert(one_byte_token['+'] == add_t && one_byte_token[')'] == right_t && one_byte_token['='] == eq_t &&
              one_byte_token['<'] == no_t && one_byte_token['A'] == no_t && one_byte_token[' '] == no_t);

static_assert(move_on_class(word_state, word_class) == word_state && token_of_state[word_state] == num_t);

namespace {

// The records and token_of_state name the same states: the last state a
// record leads to is the last of scan_state_count, and every state a move
// reaches stands for a token (the scanner never backs up).  A state added
// to the records without its count or its token (a short list is filled
// with no_t) fails here.
constexpr bool states_agree() {
    int last = 0;
    for (const scan_record& r : scan_table) {
        last = r.state > last ? r.state : last;
        last = r.next > last ? r.next : last;
        if (r.state != 0 && (r.next >= scan_state_count || token_of_state[r.next] == no_t)) {
            return false;
        }
    }
    return last == scan_state_count - 1;
}
static_assert(states_agree());

}  // namespace

}  // namespace kalo
