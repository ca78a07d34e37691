// The one way out of a run (`fatal`), and the memory held back so that it
// works with the heap exhausted.
#pragma once

namespace kalo {

// What `fatal` throws; the driver (or a test) catches it, writes the
// message and returns the status.
struct fatal_error {
    const char* message;
    int status;
};

// Ends the run: the catcher writes "\n", the message and "\n" on the error
// stream and exits with the status.  Never returns.
[[noreturn]] void fatal(const char* message, int status);

// A small block held back from the heap while the program runs and given
// back just before `fatal` throws, so that with the heap exhausted the
// exception can still be made and the run ends with its message.  Taking it
// fails only when the heap has nothing at all; releasing says whether there
// was one.  It is process state, which the program's out-of-memory handler
// reaches: only the command line takes it (a run inside another program
// leaves the heap and its handler to that program, and its bad_alloc is
// thrown from the runtime's own emergency pool).  Both are safe from any
// thread: a release by one run while another takes it frees the block once.
bool memory_reserve_take();
bool memory_reserve_release();
// Takes the reserve again after a failed allocation that was caught and
// given up on, if the program took it before; else does nothing.
void memory_reserve_restore();

}  // namespace kalo
