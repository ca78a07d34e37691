// The depth-first walk over every assignment of distinct digits, in the
// plan's letter order, testing each condition at its own depth and
// reporting every complete assignment that survives.
#include <vector>

#include "expr/expr.h"
#include "solve/solve.h"

namespace kalo {
namespace {

// The conditions tested at each depth, in cond_list order, compiled.
std::vector<compiled_cond> programs;
int depth_first[max_depth + 2];  // programs[depth_first[d] .. depth_first[d + 1])

void prepare_tests() {
    programs.clear();
    std::size_t need = 0;
    for (int d = 0; d <= max_depth; d++) {
        depth_first[d] = static_cast<int>(programs.size());
        for (int p = 0; p < cond_count; p++) {
            if (ready_table[p][d] != 0) {
                programs.push_back(compile_expr(cond_list[p]));
                need = std::max(need, programs.back().stack_need);
            }
        }
    }
    depth_first[max_depth + 1] = static_cast<int>(programs.size());
    reserve_eval_stack(need);
}

// Writes a non-negative number in decimal.
void out_number(int32_t value) {
    char digits[12];
    int n = 0;
    auto v = static_cast<uint32_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10u);
        v /= 10u;
    } while (v != 0);
    while (n > 0) {
        out_char(digits[--n]);
    }
}

void report_solution() {
    solution_count++;
    out_text("Solution ");
    out_number(solution_count);
    out_text(":\n");
    for (int g = 0; g < 10; g++) {
        for (int k = 0; k < var_count; k++) {
            if (digit_slots[k] == g) {
                out_char(static_cast<char>(var_table[k]));
                out_char('=');
                out_char(static_cast<char>('0' + g));
                out_char(' ');
            }
        }
    }
    if (var_count != 0) {
        out_char('\n');
    }
    for (int p = 0; p < cond_count; p++) {
        print_expr(input_conds[p]);
    }
    out_char('\n');
    if (out_is_terminal()) {
        out_flush();
    }
}

}  // namespace

void search(int depth) {
    if (key_hint != 0) {
        check_keyboard();
    }
    for (int t = depth_first[depth]; t < depth_first[depth + 1]; t++) {
        if (eval_compiled(programs[static_cast<std::size_t>(t)]) == 0) {
            divzero_flag = 0;
            return;
        }
    }
    if (divzero_flag != 0) {
        divzero_flag = 0;
        return;
    }
    if (depth == var_count) {
        report_solution();
        return;
    }
    int16_t* slots = digit_slots;
    for (int s = depth; s < max_vars; s++) {
        int16_t pick = slots[s];  // rotate right: the candidate to slot depth
        for (int k = s; k > depth; k--) {
            slots[k] = slots[k - 1];
        }
        slots[depth] = pick;
        search(depth + 1);
        int16_t back = slots[depth];  // rotate back
        for (int k = depth; k < s; k++) {
            slots[k] = slots[k + 1];
        }
        slots[s] = back;
    }
}

void solve() {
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
    if (out_is_terminal()) {
        out_flush();
    }
}

}  // namespace kalo
