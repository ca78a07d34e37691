// The program's options and the environment variables it reads: the one
// list of them.  The usage lines of `kalo --help` are made from it and the
// command line is read through it (driver.cc); the documents' test holds
// the manual page's SYNOPSIS, OPTIONS and ENVIRONMENT and the README to it,
// and every variable that the code reads to the environment's list
// (tools/code_tables.pl reads the rows as they stand: one a line).
#pragma once

#include <cstdint>

namespace kalo {

// What an option does: a case of the switch in driver.cc each.
enum option_code : uint8_t {
    help_option,     // the usage lines and a few lines on the puzzle file and the keyboard
    version_option,  // the banner
};

// Where an option stands on the command line.
enum option_place : uint8_t {
    option_alone,  // the only argument, whole: a file named so is read as "./NAME"
};

struct option_info {
    const char* name;
    const char* value;  // what follows it, as the usage lines name it; "" for none
    option_place place;
    option_code code;
};

//   name         value  place         code
inline constexpr option_info option_table[] = {
    {"--help",    "",    option_alone, help_option},
    {"--version", "",    option_alone, version_option},
};

struct environment_info {
    const char* name;
    const char* value;  // what the documents show it set to
};

//   name            value
inline constexpr environment_info environment_table[] = {
    {"KALO_THREADS", "N"},  // the threads of the search (threads_from_environment)
};

}  // namespace kalo
