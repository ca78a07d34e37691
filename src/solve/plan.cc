// The search plan: again and again the condition with the fewest letters
// not yet placed is taken next, its letters get the next places in the
// order, and it is tested at the depth where they all have digits.
#include <algorithm>
#include <cstring>

#include "solve/solve.h"

namespace kalo {
namespace {

int unplaced_count(const plan& o, int placed_count, int p) {
    int c = 0;
    for (int k = placed_count; k < o.var_count; k++) {
        c += o.use_table[p][k];
    }
    return c;
}

// Exchanges variables d and e: their letters and their use_table columns.
void exchange_vars(plan& o, int d, int e) {
    std::swap(o.var_table[d], o.var_table[e]);
    for (int p = 0; p < o.cond_count; p++) {
        std::swap(o.use_table[p][d], o.use_table[p][e]);
    }
}

}  // namespace

int test_depth(const plan& order, int p) {
    for (int d = 0; d <= max_depth; d++) {
        if (order.ready_table[p][d] != 0) {
            return d;
        }
    }
    return -1;
}

void plan_search(const puzzle& parsed, plan& o) {
    int n = parsed.cond_count;
    int v = parsed.var_count;
    o.var_count = parsed.var_count;
    o.cond_count = parsed.cond_count;
    std::memcpy(o.var_table, parsed.var_table, sizeof o.var_table);
    std::memcpy(o.use_table, parsed.use_table, sizeof o.use_table);
    std::memset(o.ready_table, 0, sizeof o.ready_table);
    std::copy(parsed.cond_list, parsed.cond_list + n, o.cond_list);
    std::copy(parsed.cond_list, parsed.cond_list + n, o.input_conds);
    int placed_count = 0;
    for (int i = 0; i < n; i++) {
        // Choose: the fewest unplaced letters, the lowest current position.
        int b = i;
        int best = unplaced_count(o, placed_count, i);
        for (int j = i; j < n; j++) {
            int c = unplaced_count(o, placed_count, j);
            if (c < best) {
                best = c;
                b = j;
            }
        }
        std::swap(o.cond_list[i], o.cond_list[b]);
        std::swap_ranges(o.use_table[i], o.use_table[i] + max_vars, o.use_table[b]);

        // Gather its letters into the next places, keeping their order.
        int c = unplaced_count(o, placed_count, i);
        for (int d = placed_count; d < v; d++) {
            for (int e = d + 1; e < v; e++) {
                if (o.use_table[i][d] == 0 && o.use_table[i][e] != 0) {
                    exchange_vars(o, d, e);
                }
            }
        }
        placed_count += c;
        o.ready_table[i][placed_count] = 1;
    }
    for (int k = 0; k < v; k++) {
        o.letter_map[o.var_table[k]] = static_cast<uint8_t>(k);
    }
}

}  // namespace kalo
