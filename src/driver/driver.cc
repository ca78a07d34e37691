// The program: its command line, its signals and its start-up check around
// the one run (run.cc).
#include "driver/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/options.h"
#include "term/term.h"

namespace kalo {
namespace {

// The usage lines, from option_table: the puzzle file, then the options that
// stand alone.  Written to `out`, or only counted where it is null; the
// length.
constexpr std::size_t put_usage(char* out) {
    std::size_t n = 0;
    auto put = [&](std::string_view text) {
        for (char c : text) {
            if (out != nullptr) {
                out[n] = c;
            }
            n++;
        }
    };
    put("Usage: KALO <filename>\n");
    bool any = false;
    for (const option_info& o : option_table) {
        if (o.place == option_alone) {
            put(any ? " | " : "       KALO ");
            put(o.name);
            put(*o.value != '\0' ? " " : "");
            put(o.value);
            any = true;
        }
    }
    put(any ? "\n" : "");
    return n;
}

// What `kalo --help` prints after the usage lines: the puzzle file and the
// keyboard in a few lines; the manual page says the rest.
constexpr std::string_view help_body =
    "Solves the digit puzzle in the file: conditions such as SEND+MORE=MONEY S>0,\n"
    "in which each letter stands for a different digit.  The solutions go to\n"
    "standard output; the banner, the echo of the file and any error go to the\n"
    "error stream.\n"
    "During the search a key shows how far it has come and asks \". Abort? [y/N]\":\n"
    "y or Y stops it (status 2); any other key, Ctrl-C included, means no.  With\n"
    "standard input not a terminal (kalo FILE </dev/null | less) no key is read.\n"
    "More in the manual page, kalo(1).\n";

// The whole text, made when compiling: `--help` allocates nothing.
constexpr std::size_t help_size = put_usage(nullptr) + help_body.size();
constexpr std::array<char, help_size + 1> make_help_text() {
    std::array<char, help_size + 1> text{};
    std::size_t n = put_usage(text.data());
    for (char c : help_body) {
        text[n++] = c;
    }
    return text;  // and the NUL
}
constexpr std::array<char, help_size + 1> help_text = make_help_text();

// An option that stands alone, as the whole argument, answers alone.
int answer_alone(option_code code) {
    switch (code) {
    case help_option: return print_only(help_text.data());
    case version_option: return print_only(banner);
    }
    return 1;
}

}  // namespace

int run_command_line(int argc, char** argv, void (*check_files)()) {
    // Only the whole argument is an option: a file named so is "./--help".
    for (const option_info& o : option_table) {
        if (o.place == option_alone && argc == 2 && std::strcmp(argv[1], o.name) == 0) {
            return answer_alone(o.code);
        }
    }
    run_source source;
    if (argc == 2) {
        source.path = argv[1];
    }
    run_options options;
    options.check_files = check_files;
    options.program = true;
    options.solve.threads = threads_from_environment();
    // What the signal handlers write on the way out: this one run's held
    // output.  Only the program itself: a run inside another program
    // leaves its signals alone.
    static held_output held{};
    signal_output = &held;
    signals_install();
    return run(source, run_streams{}, options);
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

// What std::terminate calls in the release program, which never reaches it:
// every error of a run ends it through `fatal_error` or `std::bad_alloc`,
// caught in `run`.  The release link makes this the C++ library's default
// handler (CMakeLists.txt), in place of its verbose one, which names the
// exception's type through the library's demangler: 57 KB of the program's
// 412 that the start-up check would hash at every run.  The program's
// SIGABRT handler then writes what a signal writes on the way out.
extern "C" [[noreturn]] void kalo_terminate() noexcept {
    std::abort();
}
