// The WebAssembly core's smoke program: one run over the puzzle file that
// the argument names, as the program runs it but with no start-up check,
// no signals and no terminal, on one thread.
#include "driver/driver.h"

int main(int argc, char** argv) {
    kalo::run_source source;
    if (argc == 2) {
        source.path = argv[1];
    }
    kalo::run_options options;
    options.watch_terminal = false;
    return kalo::run(source, kalo::run_streams{}, options);
}
