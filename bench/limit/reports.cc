// The walk of ABCDEFGHIJ=ABCDEFGHIJ writing its 3,628,800 reports, byte for
// byte as KALO writes them (from the report's texts), formatted by hand
// into a large buffer that goes out with one write(2) per megabyte.
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "solve/report_format.h"
#include "walk.h"

namespace {

constexpr std::size_t buffer_size = std::size_t{1} << 20;
constexpr std::size_t report_max = 128;

char buffer[buffer_size];
std::size_t used = 0;

// The solution number as decimal text, counted up in place.
char number[16] = "0";
std::size_t number_len = 1;

void flush() {
    std::size_t done = 0;
    while (done < used) {
        ssize_t n = ::write(1, buffer + done, used - done);
        if (n <= 0) {
            _exit(1);
        }
        done += static_cast<std::size_t>(n);
    }
    used = 0;
}

void count_up() {
    std::size_t k = number_len;
    while (k > 0 && number[k - 1] == '9') {
        number[--k] = '0';
    }
    if (k == 0) {
        std::memmove(number + 1, number, number_len++);
        number[0] = '1';
    } else {
        number[k - 1]++;
    }
}

// Copies `text` to p: a copy of a size known when compiling, a few moves.
char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

void report() {
    if (buffer_size - used < report_max) {
        flush();
    }
    char* p = buffer + used;
    count_up();
    p = put(p, kalo::report_heading);
    std::memcpy(p, number, number_len);
    p += number_len;
    p = put(p, kalo::report_heading_end);
    char letter_of[10];
    for (int k = 0; k < 10; k++) {
        letter_of[limit::slots[k]] = static_cast<char>('A' + k);
    }
    for (int g = 0; g < 10; g++) {
        *p++ = letter_of[g];
        p = put(p, kalo::item_equals);
        *p++ = static_cast<char>('0' + g);
        p = put(p, kalo::item_end);
    }
    p = put(p, kalo::assignment_end);
    for (int side = 0; side < 2; side++) {
        for (int k = 0; k < 10; k++) {
            *p++ = static_cast<char>('0' + limit::slots[k]);
        }
        if (side == 0) {
            std::memcpy(p, " = ", 3);
            p += 3;
        }
    }
    *p++ = '\n';
    p = put(p, kalo::report_end);
    used = static_cast<std::size_t>(p - buffer);
}

}  // namespace

int main() {
    auto visit = [](int) { return true; };
    limit::walk<10>(visit, report);
    used = static_cast<std::size_t>(put(buffer + used, kalo::closing_found) - buffer);
    flush();
    return 0;
}
