// Test support: a parsed condition with a chosen digit for each letter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/io.h"
#include "expr/expr.h"
#include "support/parse_fixture.h"

namespace kalo::testing {

// The evaluator the expression tests share, over a letter map of its own.
inline eval_state& evaluator() {
    static uint8_t letter_map[256];
    static eval_state e;
    e.letter_map = letter_map;
    return e;
}

inline uint8_t* letter_map() {
    return const_cast<uint8_t*>(evaluator().letter_map);
}

// Maps letter i of `letters` to variable i and gives it `digits[i]`; the
// other slots keep the free digits in ascending order.
inline void assign(const std::string& letters, const std::vector<int>& digits) {
    eval_state& e = evaluator();
    bool used[10] = {};
    for (std::size_t i = 0; i < letters.size(); i++) {
        letter_map()[static_cast<uint8_t>(letters[i])] = static_cast<uint8_t>(i);
        e.digit_slots[i] = static_cast<int16_t>(digits[i]);
        used[digits[i]] = true;
    }
    std::size_t k = letters.size();
    for (int d = 0; d < 10; d++) {
        if (!used[d] && k < 10) {
            e.digit_slots[k++] = static_cast<int16_t>(d);
        }
    }
}

// Parses one condition; the tree stays valid until the next parse.
inline const expr_node* parse_condition(const std::string& text) {
    parsed p = parse_text(text);
    if (p.failed || tables().cond_count != 1) {
        return nullptr;
    }
    return tables().cond_list[0];
}

// The printout of a tree, taken from standard output.
inline std::string printed(const expr_node* n) {
    std::string out;
    std::string err;
    run_io io;
    io_start(io, &out, &err);
    eval_state& e = evaluator();
    e.io = &io;
    print_expr(e, n);
    io_finish(io);
    e.io = nullptr;
    return out;
}

}  // namespace kalo::testing
