#include "common/threads.h"

#include <csignal>
#include <initializer_list>

namespace kalo {

bool start_quiet_thread(pthread_t& thread, void* (*body)(void*), void* arg, std::size_t stack_size) {
    // A new thread takes the mask of the one that makes it.
    sigset_t all;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        sigdelset(&all, sig);
    }
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &all, &old);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_size);
    bool started = pthread_create(&thread, &attr, body, arg) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
}

}  // namespace kalo
