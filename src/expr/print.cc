// The printout of a condition with digits in place of letters, by the
// shared post-order walk.
#include "common/io.h"
#include "expr/expr.h"
#include "expr/tree_walk.h"

namespace kalo {
namespace {

// Where a printout goes: standard output, or a template being built.
struct sink {
    printout_template* t;
    const uint8_t* letter_map;
    const int16_t* digit_slots;

    void put(char c) const {
        if (t == nullptr) {
            out_char(c);
        } else {
            t->text.push_back(c);
        }
    }
    void put(const char* s) const {
        while (*s != '\0') {
            put(*s++);
        }
    }
    void put_letter(uint8_t b) const {
        uint8_t slot = letter_map[b];
        if (t == nullptr) {
            out_char(static_cast<char>('0' + digit_slots[slot]));
        } else {
            t->patches.push_back(print_patch{static_cast<uint32_t>(t->text.size()), slot});
            t->text.push_back('0');
        }
    }
};

void print_word(const sink& to, const char* text) {
    for (const char* p = text; *p != '\0'; p++) {
        auto b = static_cast<uint8_t>(*p);
        if (b >= '0' && b <= '9') {
            to.put(static_cast<char>(b));
        } else {
            to.put_letter(b);
        }
    }
}

// Every binary node in parentheses, a relation with its operator spaced
// out and a line end; a node of no known kind prints nothing.
struct printer {
    static constexpr bool divisor_first = false;
    const sink& to;

    void leaf(const expr_node* n) { print_word(to, n->text); }
    void enter(tree_frame&, const operator_info& info) {
        if (info.kind == negate_node) {
            to.put('-');
        } else if (info.kind != relation_node) {
            to.put('(');
        }
    }
    bool between(tree_frame&, const operator_info& info) {
        if (info.kind == relation_node) {
            to.put(' ');
            to.put(info.spelling);
            to.put(' ');
        } else {
            to.put(info.spelling);
        }
        return true;
    }
    void leave(tree_frame&, const operator_info& info) {
        if (info.kind == relation_node) {
            to.put('\n');
        } else if (info.kind != negate_node) {
            to.put(')');
        }
    }
    void weird(const expr_node*) {}
};

void print_walk(const sink& to, std::vector<tree_frame>& frames, const expr_node* root) {
    printer p{to};
    walk_tree(root, frames, p);
}

}  // namespace

void print_expr(eval_state& e, const expr_node* root) {
    print_walk(sink{nullptr, e.letter_map, e.digit_slots}, e.frames, root);
}

void add_printout(printout_template& t, const uint8_t* letter_map, const expr_node* root) {
    std::vector<tree_frame> frames;
    print_walk(sink{&t, letter_map, nullptr}, frames, root);
}

}  // namespace kalo
