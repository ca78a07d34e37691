// The shared tables and `fatal`.
#include "common/common.h"

#include <cstdlib>
#include <cstring>

namespace kalo {

// Holds the tables the phases share as process-wide globals, puts them back to their starting
// values between runs, and ends a run by freeing a held heap block and then throwing.
uint8_t var_table[max_vars + 1];
int16_t var_count;
expr_node* cond_list[max_conds];
expr_node* input_conds[max_conds];
int16_t cond_count;
uint8_t use_table[max_conds][max_vars];
uint8_t ready_table[max_conds][max_depth + 1];
uint8_t letter_map[256];
int16_t digit_slots[max_vars] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
int16_t divzero_flag;
int32_t solution_count;

void reset_tables() {
    std::memset(var_table, 0, sizeof var_table);
    var_count = 0;
    std::memset(cond_list, 0, sizeof cond_list);
    std::memset(input_conds, 0, sizeof input_conds);
    cond_count = 0;
    std::memset(use_table, 0, sizeof use_table);
    std::memset(ready_table, 0, sizeof ready_table);
    std::memset(letter_map, 0, sizeof letter_map);
    // The slots start as the identity, slot 3 holding 3, so zeroing would not restore them; keep
    // this in step with the initializer.
    for (int k = 0; k < max_vars; k++) {
        digit_slots[k] = static_cast<int16_t>(k);
    }
    divzero_flag = 0;
    solution_count = 0;
}

namespace {
constexpr std::size_t reserve_size = std::size_t{64} << 10;
void* reserve = nullptr;
}  // namespace

// A repeated call keeps the block it has; after a failed malloc the next call tries again.
bool memory_reserve_take() {
    if (reserve == nullptr) {
        reserve = std::malloc(reserve_size);
    }
    return reserve != nullptr;
}

bool memory_reserve_release() {
    if (reserve == nullptr) {
        return false;
    }
    std::free(reserve);
    // Cleared so that a second release returns false instead of freeing twice.
    reserve = nullptr;
    return true;
}

// Only the pointer is thrown, so the text must outlive the unwinding, as a literal does.
void fatal(const char* message, int status) {
    memory_reserve_release();  // the exception is made in what this frees
    throw fatal_error{message, status};
}

}  // namespace kalo
