// The printout of a condition with digits in place of letters, walked with
// an explicit stack like the evaluation.
#include "common/io.h"
#include "expr/expr.h"

namespace kalo {
namespace {

// The operator text of a binary or relation node; null for other kinds.
const char* operator_text(int16_t op) {
    switch (op) {
    case add_t: return "+";
    case sub_t: return "-";
    case mul_t: return "*";
    case div_t: return "/";
    case mod_t: return "%";
    case lt_t: return " < ";
    case eq_t: return " = ";
    case gt_t: return " > ";
    case le_t: return " <= ";
    case ne_t: return " <> ";
    case ge_t: return " >= ";
    default: return nullptr;
    }
}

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

void print_walk(const sink& to, std::vector<tree_frame>& frames, const expr_node* root) {
    frames.clear();
    frames.push_back(tree_frame{root, 0});
    while (!frames.empty()) {
        tree_frame& f = frames.back();
        const expr_node* n = f.node;
        int16_t op = n->op;
        bool relation = op >= lt_t && op <= ge_t;
        if (op == num_t) {
            print_word(to, n->text);
            frames.pop_back();
        } else if (op == uminus) {
            to.put('-');
            f.node = n->right;  // the operand follows directly
        } else if (const char* text = operator_text(op); text != nullptr) {
            if (f.stage == 0) {
                if (!relation) {
                    to.put('(');
                }
                f.stage = 1;
                frames.push_back(tree_frame{n->left, 0});
            } else if (f.stage == 1) {
                to.put(text);
                f.stage = 2;
                frames.push_back(tree_frame{n->right, 0});
            } else {
                to.put(relation ? '\n' : ')');
                frames.pop_back();
            }
        } else {
            frames.pop_back();  // a node of no known kind prints nothing
        }
    }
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
