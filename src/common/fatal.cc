// `fatal` and the memory reserve it gives back before it throws.
#include "common/fatal.h"

#include <cstddef>
#include <cstdlib>

namespace kalo {
namespace {
constexpr std::size_t reserve_size = std::size_t{64} << 10;
void* reserve = nullptr;
}  // namespace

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
    reserve = nullptr;
    return true;
}

void fatal(const char* message, int status) {
    memory_reserve_release();  // the exception is made in what this frees
    throw fatal_error{message, status};
}

}  // namespace kalo
