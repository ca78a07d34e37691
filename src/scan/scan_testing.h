// What only the tests use of the scanner: the read of a descriptor, to
// count its calls or make one fail.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kalo {

// The ring reads descriptors through `read_fn` in place of read(2) (null:
// read(2) again); it is called as read(2) is and answers as it does.
using read_function = ssize_t (*)(int fd, void* buffer, std::size_t size);
void scan_use_read(read_function read_fn);

}  // namespace kalo
