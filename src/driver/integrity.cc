// The start-up integrity check: the program's own file and the files that
// ship with it are hashed and compared with the manifest installed beside
// it, PREFIX/share/kalo/kalo.sha256, where PREFIX is the directory above the
// one that holds the executable.  The manifest is what `sha256sum -c` reads:
// one line per file, 64 hex digits, two blanks (or a blank and a star), the
// file's path relative to PREFIX.
#include "driver/driver.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/fatal.h"

namespace kalo {
namespace {

constexpr const char* manifest_name = "share/kalo/kalo.sha256";
constexpr std::size_t hex_digits = 2 * SHA256_DIGEST_SIZE;

// Files are read in blocks this large: the whole program file in a read or
// two, so the check costs a few system calls, not one per page.
constexpr std::size_t block_size = std::size_t{1} << 17;
uint8_t block[block_size];

// Stops the run; the message lives on after the throw, as fatal needs.
[[noreturn]] void refuse(const std::string& name) {
    static std::string message;
    message = "Integrity error: " + name + " is missing or altered.";
    fatal(message.c_str(), 3);
}

// The directory above the one that holds the running executable, with a
// final slash; empty when the executable cannot be found.
std::string find_prefix() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
        if (got < 0) {
            return {};
        }
        if (static_cast<std::size_t>(got) < path.size()) {
            path.resize(static_cast<std::size_t>(got));
            break;
        }
        path.resize(path.size() * 2);
    }
    for (int up = 0; up < 2; up++) {
        std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            return {};
        }
        path.resize(slash);
    }
    return path + "/";
}

// Reads the whole file at `path` into `text`; false when it cannot.
bool read_text(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    for (;;) {
        ssize_t got = ::read(fd, block, block_size);
        if (got > 0) {
            text.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        ::close(fd);
        return got == 0;
    }
}

// The SHA-256 digest of the file at `path`; false when it cannot be read.
bool hash_file(const std::string& path, uint8_t digest[SHA256_DIGEST_SIZE]) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    sha256_ctx ctx;
    sha256_init(&ctx);
    for (;;) {
        ssize_t got = ::read(fd, block, block_size);
        if (got > 0) {
            sha256_update(&ctx, static_cast<std::size_t>(got), block);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        ::close(fd);
        if (got < 0) {
            return false;
        }
        sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
        return true;
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes the 64 hex digits at `hex`; false when one is not a hex digit.
bool decode_digest(const char* hex, uint8_t digest[SHA256_DIGEST_SIZE]) {
    for (std::size_t i = 0; i < SHA256_DIGEST_SIZE; i++) {
        int hi = hex_value(hex[2 * i]);
        int lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        digest[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// Checks the file named by one manifest line, "DIGEST  NAME".  A line that
// does not have that shape means the manifest itself was damaged.
void check_line(const std::string& prefix, const std::string& line) {
    if (line.size() <= hex_digits + 2 || line[hex_digits] != ' ' ||
        (line[hex_digits + 1] != ' ' && line[hex_digits + 1] != '*')) {
        refuse(manifest_name);
    }
    uint8_t listed[SHA256_DIGEST_SIZE];
    if (!decode_digest(line.data(), listed)) {
        refuse(manifest_name);
    }
    std::string name = line.substr(hex_digits + 2);
    uint8_t actual[SHA256_DIGEST_SIZE];
    if (!hash_file(prefix + name, actual) || std::memcmp(listed, actual, SHA256_DIGEST_SIZE) != 0) {
        refuse(name);
    }
}

}  // namespace

void check_integrity() {
    std::string prefix = find_prefix();
    std::string manifest;
    if (prefix.empty() || !read_text(prefix + manifest_name, manifest)) {
        refuse(manifest_name);
    }
    std::size_t checked = 0;
    std::size_t start = 0;
    while (start < manifest.size()) {
        std::size_t end = manifest.find('\n', start);
        if (end == std::string::npos) {
            end = manifest.size();
        }
        check_line(prefix, manifest.substr(start, end - start));
        checked++;
        start = end + 1;
    }
    if (checked == 0) {
        refuse(manifest_name);  // an emptied manifest vouches for nothing
    }
}

}  // namespace kalo
