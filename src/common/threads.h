// Helper threads that take no asynchronous signal: the handlers run on the
// program's own thread, which ends the run.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace kalo {

// Starts `body(arg)` on a new thread with a stack of `stack_size` bytes and
// every asynchronous signal blocked (faults stay with the thread that makes
// them); false when no thread can be had.
bool start_quiet_thread(pthread_t& thread, void* (*body)(void*), void* arg, std::size_t stack_size);

}  // namespace kalo
