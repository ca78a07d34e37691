// The depth-first walk over every assignment of distinct digits, in the
// plan's letter order, testing each condition at its own depth and
// reporting every complete assignment that survives.
//
// The walk keeps the value of every linear form of every condition up to
// date as digits are given and taken back (wrapping arithmetic is a ring,
// so adding and later subtracting a term is exact).  A test is then a load
// and a compare for the common shapes; only other conditions run their
// compiled program.
#include <cstring>
#include <vector>

#include "expr/expr.h"
#include "solve/solve.h"

namespace kalo {

bool reference_tests = false;
uint64_t nodes_visited = 0;

namespace {

enum test_kind : uint8_t {
    test_zero,       // form a = 0 (a folded = or <>)
    test_nonzero,
    test_compare,    // form a REL form b
    test_program,    // anything else
    test_reference,  // the tree, walked by eval_expr
};

struct cond_test {
    test_kind kind;
    uint8_t holds;  // test_compare: bit 0 if it holds for a < b, bit 1 for =, bit 2 for >
    uint32_t a;
    uint32_t b;
    uint32_t base;  // this condition's first entry in form_value
    const compiled_cond* program;
    const expr_node* tree;
};

constexpr unsigned every_digit = (1u << max_vars) - 1;

std::vector<compiled_cond> programs;
std::vector<cond_test> tests;
walk_forms forms;
std::vector<slot_term> slot_terms;  // grouped by slot

// What the walk reads at every node, as pointers: the stores into the form
// values (uint32_t) could otherwise alias int counters and force reloads.
struct walk_tables {
    const cond_test* tests_at[max_depth + 2];  // the tests of depth d: [tests_at[d], tests_at[d + 1])
    const slot_term* terms_at[max_vars + 1];   // the terms of slot k: [terms_at[k], terms_at[k + 1])
    uint32_t* values;
};
walk_tables walk;

printout_template report_body;  // the conditions in input order, and the empty line
std::size_t report_body_size;   // its length; the text is padded for whole copy steps

// Letters whose digits stand side by side in the printout and come from
// consecutive slots (a word whose letters are consecutive variables) are
// patched as one run.
struct digit_run {
    uint32_t offset;
    uint8_t slot;
    uint8_t length;  // 1 to 10
};
std::vector<digit_run> report_runs;
constexpr std::size_t copy_step = 16;
bool report_ready;              // report_body is made
char number_text[16];           // solution_count in decimal, most significant first
int number_length;

cond_test make_test(const compiled_cond& c, uint32_t base) {
    cond_test t{test_program, 0, 0, 0, base, &c, nullptr};
    const std::vector<code_step>& code = c.code;
    if (code.size() == 2 && code[0].op == op_lin && (code[1].op == op_eqz || code[1].op == op_nez)) {
        t.kind = code[1].op == op_eqz ? test_zero : test_nonzero;
        t.a = base + code[0].arg;
    } else if (code.size() == 3 && code[0].op == op_lin && code[1].op == op_lin &&
               code[2].op >= op_lt && code[2].op <= op_ge) {
        static constexpr uint8_t holds[] = {0b001, 0b010, 0b100, 0b011, 0b101, 0b110};
        t.kind = test_compare;
        t.holds = holds[code[2].op - op_lt];
        t.a = base + code[0].arg;
        t.b = base + code[1].arg;
    }
    return t;
}

void prepare_tests() {
    programs.clear();
    programs.reserve(static_cast<std::size_t>(cond_count));
    tests.clear();
    forms = walk_forms{};
    std::size_t need = 0;
    std::size_t tests_first[max_depth + 2];
    for (int d = 0; d <= max_depth; d++) {
        tests_first[d] = tests.size();
        for (int p = 0; p < cond_count; p++) {
            if (ready_table[p][d] == 0) {
                continue;
            }
            programs.push_back(compile_expr(cond_list[p]));
            const compiled_cond& c = programs.back();
            need = std::max(need, c.stack_need);
            auto base = static_cast<uint32_t>(forms.value.size());
            for (const lin_form& f : c.forms) {
                forms.add(f);
            }
            tests.push_back(make_test(c, base));
            if (reference_tests) {
                tests.back().kind = test_reference;
                tests.back().tree = cond_list[p];
            }
        }
    }
    tests_first[max_depth + 1] = tests.size();
    reserve_eval_stack(need);
    plan_lookahead(forms);

    slot_terms.clear();
    std::size_t terms_first[max_vars + 1];
    for (int k = 0; k < max_vars; k++) {
        terms_first[k] = slot_terms.size();
        const std::vector<slot_term>& terms = forms.by_slot[static_cast<std::size_t>(k)];
        slot_terms.insert(slot_terms.end(), terms.begin(), terms.end());
    }
    terms_first[max_vars] = slot_terms.size();

    for (int d = 0; d <= max_depth + 1; d++) {
        walk.tests_at[d] = tests.data() + tests_first[d];
    }
    for (int k = 0; k <= max_vars; k++) {
        walk.terms_at[k] = slot_terms.data() + terms_first[k];
    }
    walk.values = forms.value.data();

    report_body = printout_template{};
    report_ready = false;
    number_length = 0;
}

// The template is made at the first solution: a puzzle without one never
// holds its printout (as large as the puzzle) beside its trees.
void prepare_assignment();

void prepare_report() {
    for (int p = 0; p < cond_count; p++) {
        add_printout(report_body, input_conds[p]);
    }
    report_body.text.push_back('\n');
    report_body_size = report_body.text.size();
    report_body.text.append(copy_step, '\0');
    prepare_assignment();
    report_runs.clear();
    for (const print_patch& patch : report_body.patches) {
        if (!report_runs.empty()) {
            digit_run& last = report_runs.back();
            if (last.offset + last.length == patch.offset && last.slot + last.length == patch.slot) {
                last.length++;
                continue;
            }
        }
        report_runs.push_back(digit_run{patch.offset, patch.slot, 1});
    }
    report_ready = true;
}

bool passes(const cond_test& t) {
    const uint32_t* v = walk.values;
    switch (t.kind) {
    case test_zero: return v[t.a] == 0;
    case test_nonzero: return v[t.a] != 0;
    case test_compare: {
        // Which of <, = and > is the case picks a bit of `holds`, with no
        // branch on the relation.  (Measured: the switch on the relation
        // cost a tenth of a walk that tests at its leaves.)
        int32_t a = as_signed(v[t.a]);
        int32_t b = as_signed(v[t.b]);
        unsigned order = static_cast<unsigned>(a > b) * 2u + static_cast<unsigned>(a == b);
        return ((t.holds >> order) & 1u) != 0;
    }
    case test_program: return run_compiled(*t.program, v + t.base) != 0;
    default: return eval_expr(t.tree) != 0;
    }
}

// Counts on in decimal text, so a report never divides.
void count_solution() {
    solution_count++;
    int i = number_length - 1;
    while (i >= 0 && number_text[i] == '9') {
        number_text[i] = '0';
        i--;
    }
    if (i >= 0) {
        number_text[i]++;
    } else {
        std::memmove(number_text + 1, number_text, static_cast<std::size_t>(number_length));
        number_text[0] = '1';
        number_length++;
    }
}

// Writes the letters in ascending order of their digits, "L=d " each.
// Every digit's item is written in turn and the line moves on only past
// digits in use, so there is no branch per digit; what a digit without a
// letter leaves behind is overwritten next (head_room allows for it).
uint32_t blank_item;   // "?=0 " with a zero letter byte
uint32_t digit_unit;   // adds one to the digit byte of an item
uint32_t letter_unit;  // adds one to the letter byte

void prepare_assignment() {
    const char blank[4] = {0, '=', '0', ' '};
    const char digit[4] = {0, 0, 1, 0};
    const char letter[4] = {1, 0, 0, 0};
    std::memcpy(&blank_item, blank, 4);
    std::memcpy(&digit_unit, digit, 4);
    std::memcpy(&letter_unit, letter, 4);
}

char* put_assignment(char* p) {
    int n = var_count;
    if (n == 0) {
        return p;
    }
    uint8_t letter_of[10] = {};  // no letter is byte 0: NUL never gets into a word
    for (int k = 0; k < n; k++) {
        letter_of[digit_slots[k]] = var_table[k];
    }
    uint32_t item = blank_item;  // locals: the stores below may alias any global
    uint32_t next_digit = digit_unit;
    uint32_t letter = letter_unit;
    for (int g = 0; g < 10; g++) {
        uint32_t v = item + letter * letter_of[g];
        std::memcpy(p, &v, 4);
        p += letter_of[g] != 0 ? 4 : 0;
        item += next_digit;
    }
    *p++ = '\n';
    return p;
}

// Copies n bytes, 1 to 16, with at most two stores of a fixed size that
// overlap in the middle.
inline void put_run(char* dst, const char* src, unsigned n) {
    if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(dst, src, 2);
        std::memcpy(dst + n - 2, src + n - 2, 2);
    } else {
        *dst = *src;
    }
}

// "Solution N:" and the assignment line.  Writes up to head_room bytes,
// some past the end it returns (the number is copied in one piece).
constexpr std::size_t head_room = 9 + sizeof number_text + 2 + 4 * 10 + 1;

char* put_head(char* p) {
    std::memcpy(p, "Solution ", 9);
    p += 9;
    std::memcpy(p, number_text, sizeof number_text);
    p += number_length;
    p[0] = ':';
    p[1] = '\n';
    return put_assignment(p + 2);
}

// The report goes straight into the output buffer with copies of fixed
// size, which the compiler turns into a few moves, where copies of the
// exact length would each call the library.  (Measured: a third off the
// time of a search that reports every assignment.)
void report_solution() {
    if (!report_ready) {
        prepare_report();
    }
    count_solution();
    std::size_t body_size = report_body_size;
    if (head_room + body_size + copy_step > out_buffer_size) {
        // Too big for the buffer in one piece: the plain way.
        char head[head_room];
        char* end = put_head(head);
        out_bytes(head, static_cast<std::size_t>(end - head));
        for (int p = 0; p < cond_count; p++) {
            print_expr(input_conds[p]);
        }
        out_char('\n');
    } else {
        out_make_room(head_room + body_size + copy_step);
        char* p = put_head(out.pos);
        const char* body = report_body.text.data();  // padded to whole steps
        for (std::size_t i = 0; i < body_size; i += copy_step) {
            std::memcpy(p + i, body + i, copy_step);
        }
        // Locals only: a store through a char pointer may alias any global,
        // which would reload the slots and the run list at every digit.
        char digit[max_vars + 8];
        for (int k = 0; k < max_vars; k++) {
            digit[k] = static_cast<char>('0' + digit_slots[k]);
        }
        const digit_run* run = report_runs.data();
        const digit_run* run_end = run + report_runs.size();
        for (; run != run_end; run++) {
            put_run(p + run->offset, digit + run->slot, run->length);
        }
        out.pos = p + body_size;
    }
    mark_report_end(out.pos);
    if (out_is_terminal()) {
        out_flush();
    }
}

// The keyboard is asked at every 2^16th node even with no hint, in case
// the signals that set it never come.
constexpr uint64_t keyboard_look_mask = (uint64_t{1} << 16) - 1;

// The part of a node before its candidates: the key test, the tests of its
// depth and the report of a complete assignment.  True when the node's
// candidates are to be walked.
inline bool enter_node(int depth) {
    nodes_visited++;
    // One branch, taken rarely.  (Measured: two branches cost the walk that
    // tests at its leaves a twelfth of its time.)
    if (__builtin_expect((key_hint != 0) | ((nodes_visited & keyboard_look_mask) == 0), 0)) {
        check_keyboard();
    }
    for (const cond_test* t = walk.tests_at[depth]; t != walk.tests_at[depth + 1]; t++) {
        if (!passes(*t)) {
            divzero_flag = 0;
            return false;
        }
    }
    if (divzero_flag != 0) {
        divzero_flag = 0;
        return false;
    }
    if (depth == var_count) {
        report_solution();
        return false;
    }
    return true;
}

// Gives variable `depth` each free digit in turn, smallest first.  Each
// candidate is reached by rotating it from its slot s to slot `depth`, and
// rotated back afterwards.  Between two candidates the back rotation of s
// and the forward rotation of s + 1 leave slots depth + 1 to s alone and
// amount to exchanging slots depth and s + 1, so that is all the loop does;
// one back rotation at the end restores the slots.  Every child sees
// exactly the slots that the two rotations would give it.  (Measured: the
// rotations were a third of the walk's instructions.)
void walk_candidates(int depth, unsigned allowed) {
    int16_t* slots = digit_slots;
    uint32_t* values = walk.values;
    const slot_term* first = walk.terms_at[depth];
    const slot_term* last = walk.terms_at[depth + 1];
    uint32_t given = 0;  // the digit whose terms are in the form values
    for (int s = depth; s < max_vars; s++) {
        if (s > depth) {
            int16_t t = slots[depth];
            slots[depth] = slots[s];
            slots[s] = t;
        }
        auto digit = static_cast<uint32_t>(slots[depth]);
        if ((allowed >> digit & 1u) == 0) {
            continue;  // the look-ahead found no solution with this digit here
        }
        for (const slot_term* t = first; t != last; t++) {
            values[t->value] += t->weight * (digit - given);
        }
        given = digit;
        // The child's own tests come first: they are exact and cheaper than
        // the bounds, and where one of them fails the bounds need not run.
        unsigned next = every_digit;
        if (enter_node(depth + 1) &&
            (lookahead_checks[depth + 1] == 0 || !lookahead_prunes(depth + 1, values, next))) {
            walk_candidates(depth + 1, next);
        }
    }
    for (const slot_term* t = first; t != last; t++) {
        values[t->value] -= t->weight * given;
    }
    int16_t top = slots[depth];  // slots depth..9 are now the candidate of slot 9, then the rest
    for (int k = depth; k < max_vars - 1; k++) {
        slots[k] = slots[k + 1];
    }
    slots[max_vars - 1] = top;
}

}  // namespace

void search(int depth) {
    if (enter_node(depth)) {
        walk_candidates(depth, every_digit);
    }
}

void solve() {
    nodes_visited = 0;
    plan_search();
    prepare_tests();
    keyboard_open();
    try {
        search(0);
    } catch (...) {
        keyboard_close();
        throw;
    }
    keyboard_close();
    out_text(solution_count != 0 ? "No more solutions.\n" : "No solution.\n");
    mark_report_end(out.pos);
    if (out_is_terminal()) {
        out_flush();
    }
}

}  // namespace kalo
