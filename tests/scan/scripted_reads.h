// Test support: the ring's reads of a descriptor through read(2), counted,
// with one call that fails and a limit on the bytes a call delivers.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "scan/scan_testing.h"

namespace kalo::testing {

struct read_script {
    long calls = 0;        // reads so far
    long fail_call = 0;    // the read (1 for the first) that fails; 0, none
    int fail_errno = EIO;  // ...with this error
    std::size_t most = 0;  // the most bytes a read delivers; 0, no limit
};

inline read_script& reads() {
    static read_script script;
    return script;
}

inline ssize_t scripted_read(int fd, void* buffer, std::size_t size) {
    read_script& r = reads();
    if (++r.calls == r.fail_call) {
        errno = r.fail_errno;
        return -1;
    }
    return ::read(fd, buffer, r.most != 0 && size > r.most ? r.most : size);
}

// The ring reads by `script` while this lives.
struct scripted_reads {
    explicit scripted_reads(read_script script = {}) {
        reads() = script;
        scan_use_read(scripted_read);
    }
    ~scripted_reads() { scan_use_read(nullptr); }
    scripted_reads(const scripted_reads&) = delete;
    scripted_reads& operator=(const scripted_reads&) = delete;
};

}  // namespace kalo::testing
