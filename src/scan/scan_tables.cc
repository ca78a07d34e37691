// The scanner's constant tables: byte classes, the packed transitions with
// the lookup in them, and the token that each state stands for.
#include <array>

#include "scan/scan.h"

namespace kalo {
namespace {

constexpr int scan_record_count = 30;
constexpr int no_row = INT16_MIN;

struct scan_record {
    int16_t state;
    uint8_t class_code;
    int16_t next;
};

constexpr uint8_t X = illegal_class;  // a byte no puzzle file may hold
constexpr uint8_t B = blank_class;    // tab, line feed, carriage return, space
constexpr uint8_t W = word_class;     // digits, letters and bytes 128 to 254

}  // namespace

// class_table[b] is the class code of byte b.  Byte 255 is the end mark and
// is tested before any class is looked up.
constexpr uint8_t class_table[256] = {
    /* 0x */ X,   X,   X,   X,   X,   X,   X,   X,   X,   B,   B,   X,   X,   B,   X,   X,
    /* 1x */ X,   X,   X,   X,   X,   X,   X,   X,   X,   X,   X,   X,   X,   X,   X,   X,
    /* 2x */ B,   X,   X,   X,   X,   '%', X,   X,   '(', ')', '*', '+', X,   '-', X,   '/',
    /* 3x */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   X,   X,   '<', '=', '>', X,
    /* 4x */ X,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,
    /* 5x */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   X,   X,   X,   X,   X,
    /* 6x */ X,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,
    /* 7x */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   X,   X,   X,   X,   X,
    /* 8x */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,
    /* 9x */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,
    /* Ax */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,
    /* Bx */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,
    /* Cx */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,
    /* Dx */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,
    /* Ex */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,
    /* Fx */ W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   W,   X,
};

namespace {

// The transitions, packed by row displacement: the record of state s on
// class c sits at index scan_rows[s] + c, and belongs to s only if its state
// field says so; any other answer is a miss (dead_state).  Records of state
// 0 are fillers that hold the others in place.
//   state, class, next
constexpr scan_record scan_table[scan_record_count] = {
    {1, '%', 8},   {0, X, 0},     {0, X, 0},     {1, '(', 9},   {1, ')', 10},
    {1, '*', 6},   {1, '+', 4},   {0, X, 0},     {1, '-', 5},   {0, X, 0},
    {1, '/', 7},   {1, W, 3},     {0, X, 0},     {0, X, 0},     {0, X, 0},
    {0, X, 0},     {0, X, 0},     {0, X, 0},     {0, X, 0},     {0, X, 0},
    {0, X, 0},     {0, X, 0},     {0, X, 0},     {1, '<', 11},  {1, '=', 12},
    {1, '>', 13},  {3, W, 3},     {11, '=', 14}, {11, '>', 15}, {13, '=', 16},
};

// A state's row is placed by its first record: row start = index - class.
constexpr std::array<int, scan_state_count> make_scan_rows() {
    std::array<int, scan_state_count> rows{};
    for (int& row : rows) {
        row = no_row;
    }
    for (int i = 0; i < scan_record_count; i++) {
        int s = scan_table[i].state;
        if (rows[s] == no_row) {
            rows[s] = i - scan_table[i].class_code;
        }
    }
    return rows;
}
constexpr std::array<int, scan_state_count> scan_rows = make_scan_rows();

}  // namespace

// ORDER scan states: the token that a state stands for when matching stops.
constexpr int16_t token_of_state[scan_state_count] = {
    no_t,  no_t,  no_t,  num_t, add_t, sub_t, mul_t, div_t, mod_t,
    left_t, right_t, lt_t, eq_t, gt_t, le_t, ne_t, ge_t,
};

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
static_assert(!token_whole[word_state] && !token_whole[11] && token_whole[4] && token_whole[14]);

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
