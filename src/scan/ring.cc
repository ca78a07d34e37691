// The input ring: a 2048-byte window over the puzzle file, filled 1024
// bytes at a time as the reading front enters each half.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fatal.h"
#include "common/io.h"
#include "scan/scan.h"
#include "scan/scan_testing.h"

namespace kalo {

namespace {

// How a descriptor is read: read(2), or what a test puts in its place.
read_function read_source = ::read;

// Up to `want` raw bytes of the source into `dst`; 0 at its end.  A read
// that fails (but for an interrupted one, which is tried again) ends the
// run: the input it would have cut short is not the puzzle.
std::size_t read_raw(scanner& s, uint8_t* dst, std::size_t want) {
    if (s.source_data != nullptr) {
        std::size_t n = want < s.source_left ? want : s.source_left;
        std::memcpy(dst, s.source_data, n);
        s.source_data += n;
        s.source_left -= n;
        return n;
    }
    if (!s.source_regular) {
        echo_flush(*s.io);  // what was consumed shows while the read waits
    }
    for (;;) {
        ssize_t got = read_source(s.source_fd, dst, want);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            fatal("File error: cannot read input file.", 1);
        }
    }
}

}  // namespace

void scan_use_read(read_function read_fn) {
    read_source = read_fn != nullptr ? read_fn : ::read;
}

void input_from_fd(scanner& s, int fd) {
    struct stat st {};
    s.source_fd = fd;
    s.source_regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    s.source_data = nullptr;
    s.source_left = 0;
    s.source_ended = false;
    s.head_read = 0;
    s.head_is_mark = true;
    s.token_start = 0;
    s.token_end = 0;
}

void input_from_memory(scanner& s, const char* data, std::size_t size) {
    s.source_fd = -1;
    s.source_regular = false;
    s.source_data = data;
    s.source_left = size;
    s.source_ended = false;
    s.head_read = 0;
    s.head_is_mark = true;
    s.token_start = 0;
    s.token_end = 0;
}

namespace {

// Compares the source's first bytes, as read, with the byte-order mark.
void note_head(scanner& s, const uint8_t* raw, std::size_t n) {
    for (std::size_t i = 0; i < n && s.head_read < static_cast<int>(sizeof byte_order_mark); i++) {
        s.head_is_mark = s.head_is_mark && raw[i] == byte_order_mark[s.head_read];
        s.head_read++;
    }
}

}  // namespace

// Reads the source as a text stream into the half at `pos`: carriage
// returns are dropped and do not shorten the fill; a byte 26 ends the input.
int fill_half(scanner& s, int pos) {
    uint8_t* half = s.input_ring + pos;
    int got = 0;
    while (got < half_size && !s.source_ended) {
        std::size_t n = read_raw(s, half + got, static_cast<std::size_t>(half_size - got));
        if (n == 0) {
            s.source_ended = true;
            break;
        }
        const uint8_t* from = half + got;
        if (s.head_read < static_cast<int>(sizeof byte_order_mark)) {
            note_head(s, from, n);
        }
        uint8_t* to = half + got;
        if (std::memchr(from, 13, n) == nullptr && std::memchr(from, 26, n) == nullptr) {
            got += static_cast<int>(n);  // the common case: nothing to drop or to end at
            continue;
        }
        for (std::size_t i = 0; i < n; i++) {
            uint8_t b = from[i];
            if (b == 26) {
                s.source_ended = true;
                break;
            }
            if (b != 13) {
                *to++ = b;
            }
        }
        got = static_cast<int>(to - half);
    }
    if (got < half_size) {
        half[got] = end_mark;
    }
    return got;
}

char* ring_copy(const scanner& s, arena& words, int from, int to) {
    int length = ((to - from) % ring_size + ring_size) % ring_size;
    auto* text = static_cast<char*>(
        arena_alloc(words, static_cast<std::size_t>(length) + 1, 1, "Memory error: text allocation."));
    int first = ring_size - from < length ? ring_size - from : length;
    std::memcpy(text, s.input_ring + from, static_cast<std::size_t>(first));
    std::memcpy(text + first, s.input_ring, static_cast<std::size_t>(length - first));
    text[length] = '\0';
    return text;
}

}  // namespace kalo
