// `fatal` and the memory reserve it gives back before it throws.
#include "common/fatal.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace kalo {
namespace {
constexpr std::size_t reserve_size = std::size_t{64} << 10;
std::atomic<void*> reserve{nullptr};
std::atomic<bool> reserve_wanted{false};  // the program took it once

bool refill() {
    if (reserve.load(std::memory_order_acquire) != nullptr) {
        return true;
    }
    void* block = std::malloc(reserve_size);
    if (block == nullptr) {
        return false;
    }
    void* none = nullptr;
    if (!reserve.compare_exchange_strong(none, block, std::memory_order_acq_rel)) {
        std::free(block);  // another thread filled it meanwhile
    }
    return true;
}
}  // namespace

bool memory_reserve_take() {
    reserve_wanted.store(true, std::memory_order_relaxed);
    return refill();
}

void memory_reserve_restore() {
    if (reserve_wanted.load(std::memory_order_relaxed)) {
        refill();
    }
}

bool memory_reserve_release() {
    void* block = reserve.exchange(nullptr, std::memory_order_acq_rel);
    std::free(block);
    return block != nullptr;
}

void fatal(const char* message, int status) {
    memory_reserve_release();  // the exception is made in what this frees
    throw fatal_error{message, status};
}

}  // namespace kalo
