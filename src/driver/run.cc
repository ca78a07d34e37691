// The run sequence: banner, puzzle file, parsing, search; and the one place
// where a fatal error becomes its message and exit status.  Everything a
// run changes is its own: the program runs it once, a program that embeds
// KALO as many times as it likes, on as many threads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "common/arena.h"
#include "common/fatal.h"
#include "common/io.h"
#include "driver/driver.h"
#include "parse/parse.h"
#include "scan/scan.h"
#include "solve/solve.h"
#include "solve/solve_testing.h"
#include "term/term.h"

namespace kalo {
namespace {

// Everything one run builds, made fresh for it and given back at its end.
struct run_state {
    arena nodes;     // the words' texts and the trees
    scanner input;
    puzzle parsed;
    walk walker;     // the search's digits, form values, counters and report
};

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

// Writes a fatal message the way the run ends with it.
int end_with(run_io& io, const char* message, int status) {
    echo_flush(io);
    err_text(io, "\n");
    err_text(io, message);
    err_text(io, "\n");
    io_finish_quietly(io);
    return status;
}

template <typename Body>
int guarded(run_io& io, Body body) {
    try {
        body();
        io_finish(io);
        return 0;
    } catch (const fatal_error& e) {
        return end_with(io, e.message, e.status);
    } catch (const std::bad_alloc&) {
        return end_with(io, "Memory error: out of memory.", 2);
    }
}

// Operator new has failed in the program: the run ends with bad_alloc,
// made in the memory that the reserve gives back (the library's own
// emergency pool may never have been allocated when memory was short from
// the start).
void on_memory_exhausted() {
    memory_reserve_release();
    throw std::bad_alloc();
}

output_sink sink_of(std::string* text, const output_sink* given, int fd) {
    if (given != nullptr) {
        return *given;
    }
    output_sink s;
    s.text = text;
    s.fd = text == nullptr ? fd : -1;
    return s;
}

// The run once its output is set up and the reserve taken.
int run_guarded(const run_source& source, const run_options& options, run_state& state, run_io& io) {
    int fd = -1;
    int status = guarded(io, [&] {
        if (options.check_files != nullptr) {
            options.check_files();
        }
        err_text(io, banner);
        if (source.text != nullptr) {
            input_from_memory(state.input, source.text->data(), source.text->size());
        } else if (source.data != nullptr) {
            input_from_memory(state.input, source.data, source.size);
        } else if (source.path != nullptr) {
            fd = open_puzzle(source.path);
            input_from_fd(state.input, fd);
        } else {
            fatal("Usage: KALO <filename>", 1);
        }
        err_text(io, "Parsing...\n");
        parse_input(state.parsed, state.input, state.nodes);
        solve(state.parsed, options.solve, state.walker);
    });
    keyboard_close(*state.walker.control);
    if (fd >= 0) {
        ::close(fd);
    }
    return status;
}

}  // namespace

int print_only(const char* text) {
    run_io io;
    output_sink out;
    output_sink err;
    out.fd = 1;
    err.fd = 2;
    if (!io_start(io, out, err)) {
        return end_with(io, "Memory error: out of memory.", 2);
    }
    return guarded(io, [&] { out_text(io, text); });
}

int run(const run_source& source, const run_streams& streams, const run_options& options) {
    run_io own_io;
    run_io& io = options.io != nullptr ? *options.io : own_io;
    search_control own_control;
    search_control& control = options.control != nullptr ? *options.control : own_control;
    control.io = &io;
    control.scripted = keyboard_scripted();
    control.terminal = options.watch_terminal && control.scripted == nullptr;
    control.signals = options.program;
    if (options.program) {
        control.hint = &key_hint;
    }
    if (options.solution_count != nullptr) {
        *options.solution_count = 0;  // the count of a run that ends before its search
    }
    run_state state{};
    state.input.io = &io;
    state.walker.eval.io = &io;
    state.walker.control = &control;
    int status;
    if (!io_start(io, sink_of(streams.out, streams.out_sink, 1), sink_of(streams.err, streams.err_sink, 2),
                  options.program)) {
        err_text(io, banner);  // straight to the sink: there is no echo to stage
        return end_with(io, "Memory error: out of memory.", 2);
    }
    if (!options.program) {
        status = run_guarded(source, options, state, io);
    } else if (!memory_reserve_take()) {
        err_text(io, banner);
        status = end_with(io, "Memory error: out of memory.", 2);  // nothing could be thrown
    } else {
        std::new_handler previous = std::set_new_handler(on_memory_exhausted);
        status = run_guarded(source, options, state, io);
        std::set_new_handler(previous);
    }
    arena_release(state.nodes);
    if (options.solution_count != nullptr) {
        *options.solution_count = static_cast<uint64_t>(state.walker.solution_count);
    }
    return status;
}

}  // namespace kalo
