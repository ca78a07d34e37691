// The program's own edges around `run`: its command line, the start-up
// check, the signal handlers and the standard descriptors.  Kept apart from
// driver.cc so that `run` links without the terminal, the signals and the
// check (the WebAssembly core, a library over `run`).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "driver/driver.h"
#include "term/term.h"

namespace kalo {

int run_command_line(int argc, char** argv) {
    if (argc == 2) {
        int status = answer_info_option(argv[1]);
        if (status >= 0) {
            return status;
        }
    }
    run_source source;
    if (argc == 2) {
        source.path = argv[1];
    }
    run_options options;
    options.check_files = check_integrity;
    options.solve.threads = threads_from_environment();
    signals_install();  // only the program itself: a run inside another leaves its signals alone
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
