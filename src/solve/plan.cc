// The search plan: again and again the condition with the fewest letters
// not yet placed is taken next, its letters get the next places in the
// order, and it is tested at the depth where they all have digits.
#include <algorithm>

#include "solve/solve.h"

namespace kalo {
namespace {

int16_t placed_count;

int unplaced_count(int p) {
    int c = 0;
    for (int k = placed_count; k < var_count; k++) {
        c += use_table[p][k];
    }
    return c;
}

// Exchanges variables d and e: their letters and their use_table columns.
void exchange_vars(int d, int e) {
    std::swap(var_table[d], var_table[e]);
    for (int p = 0; p < cond_count; p++) {
        std::swap(use_table[p][d], use_table[p][e]);
    }
}

}  // namespace

int test_depth(int p) {
    for (int d = 0; d <= max_depth; d++) {
        if (ready_table[p][d] != 0) {
            return d;
        }
    }
    return -1;
}

void plan_search() {
    int n = cond_count;
    int v = var_count;
    std::copy(cond_list, cond_list + n, input_conds);
    for (int p = 0; p < n; p++) {
        std::fill(ready_table[p], ready_table[p] + max_depth + 1, uint8_t{0});
    }
    placed_count = 0;
    for (int i = 0; i < n; i++) {
        // Choose: the fewest unplaced letters, the lowest current position.
        int b = i;
        int best = unplaced_count(i);
        for (int j = i; j < n; j++) {
            int c = unplaced_count(j);
            if (c < best) {
                best = c;
                b = j;
            }
        }
        std::swap(cond_list[i], cond_list[b]);
        std::swap_ranges(use_table[i], use_table[i] + max_vars, use_table[b]);

        // Gather its letters into the next places, keeping their order.
        int c = unplaced_count(i);
        for (int d = placed_count; d < v; d++) {
            for (int e = d + 1; e < v; e++) {
                if (use_table[i][d] == 0 && use_table[i][e] != 0) {
                    exchange_vars(d, e);
                }
            }
        }
        placed_count = static_cast<int16_t>(placed_count + c);
        ready_table[i][placed_count] = 1;
    }
    for (int k = 0; k < v; k++) {
        letter_map[var_table[k]] = static_cast<uint8_t>(k);
    }
}

}  // namespace kalo
