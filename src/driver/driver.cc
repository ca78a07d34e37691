// The program: its command line, its signals and its start-up check around
// the one run (run.cc).
#include "driver/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "term/term.h"

namespace kalo {

int run_command_line(int argc, char** argv) {
    int status = answer_info_option(argc, argv);
    if (status >= 0) {
        return status;
    }
    run_source source;
    if (argc == 2) {
        source.path = argv[1];
    }
    run_options options;
    options.check_files = check_integrity;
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
