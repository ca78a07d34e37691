// Program entry.
#include "driver/driver.h"

// Guards descriptors first, then exits with run_command_line's result; check_integrity is passed
// uncalled.
int main(int argc, char** argv) {
    kalo::guard_standard_fds();
    return kalo::run_command_line(argc, argv, kalo::check_integrity);
}
