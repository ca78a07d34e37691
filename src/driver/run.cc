// The run sequence: banner, puzzle file, parsing, search; and the one place
// where a fatal error becomes its message and exit status.  Everything a
// run changes is its own: the program runs it once, a program that embeds
// KALO as many times as it likes, on as many threads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

constexpr const char* banner = "KALO 0.91\n";

// What `kalo --help` prints: the usage line, then the puzzle file and the
// keyboard in a few lines; the manual page says the rest.
constexpr const char* help_text =
    "Usage: KALO <filename>\n"
    "       KALO --help | --version\n"
    "Solves the digit puzzle in the file: conditions such as SEND+MORE=MONEY S>0,\n"
    "in which each letter stands for a different digit.  The solutions go to\n"
    "standard output; the banner, the echo of the file and any error go to the\n"
    "error stream.\n"
    "During the search a key shows how far it has come and asks \". Abort? [y/N]\":\n"
    "y or Y stops it (status 2); any other key, Ctrl-C included, means no.  With\n"
    "standard input not a terminal (kalo FILE </dev/null | less) no key is read.\n"
    "More in the manual page, kalo(1).\n";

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

// `--help` and `--version`: their text on standard output, status 0 (1 when
// it cannot be written).  They come before the start-up check and the
// banner, read no file and write nothing else: they answer wherever the
// program starts, a damaged installation included, and a script reads the
// version from standard output alone.
int print_only(const char* text) {
    run_io io;
    try {
        io_start(io, sink_of(nullptr, nullptr, 1), sink_of(nullptr, nullptr, 2), false);
    } catch (const std::bad_alloc&) {
        return end_with(io, "Memory error: out of memory.", 2);
    }
    return guarded(io, [&] { out_text(io, text); });
}

}  // namespace

int answer_info_option(int argc, char** argv) {
    // Only the whole argument is an option: a file named so is "./--help".
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        return print_only(help_text);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        return print_only(banner);
    }
    return -1;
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
    run_state state{};
    state.input.io = &io;
    state.walker.eval.io = &io;
    state.walker.control = &control;
    int status;
    try {
        io_start(io, sink_of(streams.out, streams.out_sink, 1), sink_of(streams.err, streams.err_sink, 2),
                 options.program);
    } catch (const std::bad_alloc&) {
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
    if (options.nodes_visited != nullptr) {
        *options.nodes_visited = state.walker.nodes_visited;
    }
    arena_release(state.nodes);
    return status;
}

}  // namespace kalo
