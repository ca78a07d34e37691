// The run sequence: banner, command line, puzzle file, parsing, search; and
// the one place where a fatal error becomes its message and exit status.
#include "driver/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "common/common.h"
#include "parse/parse.h"
#include "scan/scan.h"
#include "solve/solve.h"
#include "term/term.h"

namespace kalo {
namespace {

// Opens the puzzle file for reading only; a directory is refused here, not
// read as an empty input.
int open_puzzle(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fatal("File error: cannot open input file.", 1);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        fatal("File error: cannot open input file.", 1);
    }
    return fd;
}

void start_run() {
    reset_tables();
    arena_release();
    stack_release();
}

// Writes a fatal message the way the run ends with it.
int end_with(const char* message, int status) {
    echo_flush();
    err_text("\n");
    err_text(message);
    err_text("\n");
    io_finish_quietly();
    return status;
}

template <typename Body>
int guarded(Body body) {
    try {
        body();
        io_finish();
        return 0;
    } catch (const fatal_error& e) {
        return end_with(e.message, e.status);
    } catch (const std::bad_alloc&) {
        return end_with("Memory error: out of memory.", 2);
    }
}

// Operator new has failed: the run ends with bad_alloc, made in the memory
// that the reserve gives back (the library's own emergency pool may never
// have been allocated when memory was short from the start).
void on_memory_exhausted() {
    memory_reserve_release();
    throw std::bad_alloc();
}

}  // namespace

int run_program(int argc, char** argv) {
    io_start(nullptr, nullptr);
    signals_install();
    start_run();
    if (!memory_reserve_take()) {
        err_text("KALO 0.91\n");
        return end_with("Memory error: out of memory.", 2);  // nothing could be thrown
    }
    std::set_new_handler(on_memory_exhausted);
    int fd = -1;
    int status = guarded([&] {
        check_integrity();
        err_text("KALO 0.91\n");
        if (argc != 2) {
            fatal("Usage: KALO <filename>", 1);
        }
        fd = open_puzzle(argv[1]);
        input_from_fd(fd);
        err_text("Parsing...\n");
        parse_input();
        solve();
    });
    keyboard_close();
    if (fd >= 0) {
        ::close(fd);
    }
    return status;
}

int run_puzzle_text(const std::string& puzzle, std::string& out_text_capture, std::string& err_text_capture) {
    io_start(&out_text_capture, &err_text_capture);
    start_run();
    keyboard_use_terminal(false);  // the keys belong to whoever runs us
    int status = guarded([&] {
        err_text("KALO 0.91\n");
        input_from_memory(puzzle.data(), puzzle.size());
        err_text("Parsing...\n");
        parse_input();
        solve();
    });
    keyboard_close();
    keyboard_use_terminal(true);
    stack_release();
    arena_release();
    io_start(nullptr, nullptr);
    return status;
}

void guard_standard_fds() {
    for (int fd = 0; fd <= 2; fd++) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        int flags = fd == 2 ? O_WRONLY : O_RDONLY;  // a closed stdout must keep failing
        int got = ::open("/dev/null", flags);
        if (got >= 0 && got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
    }
}

}  // namespace kalo
