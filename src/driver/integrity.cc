// The start-up integrity check: the running program and the files that ship
// with it are hashed and compared with the manifest installed beside it,
// PREFIX/share/kalo/kalo.sha256, where PREFIX is the directory above the one
// that holds the executable.  The manifest is what `sha256sum -c` reads: one
// line per file, 64 hex digits, two blanks (or a blank and a star), the
// file's path relative to PREFIX.
//
// It catches accidents, not attacks: whoever can rewrite the manifest can
// make it vouch for anything.  But nothing the manifest says can make the
// check misbehave: names stay inside the prefix, only regular files are read,
// nothing is opened in a way that can block, and what is read is bounded.
#include "driver/driver.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/fatal.h"

namespace kalo {
namespace {

constexpr std::string_view manifest_name = "share/kalo/kalo.sha256";  // NUL-terminated, as a literal
constexpr std::string_view program_name = "bin/kalo";

// The files that every installation has, under the prefix: a manifest that
// leaves one of them out is refused as altered.  The program's entry is
// checked against the running image, wherever its file now lies.  All lie
// in the program's own folders: the system's copy of the manual page under
// share/man may be left out when packages are installed, so the check holds
// the copy kept under share/kalo.
constexpr std::string_view required_names[] = {
    program_name,
    "share/kalo/kalo.1",
    "share/kalo/README.md",
};

constexpr std::size_t hex_digits = 2 * SHA256_DIGEST_SIZE;
constexpr std::size_t manifest_cap = std::size_t{1} << 20;  // bytes
constexpr std::size_t name_cap = 4096;                      // bytes, as a path may have
constexpr std::size_t shown_cap = 200;                      // bytes of a name in a message

// Files are read in blocks this large: the program file in a few reads,
// not one per page.  A larger block saves reads but costs a page fault for
// each page it first touches.  (Measured, hyperfine over 1,500 runs of P>5
// side by side, bench/RESULTS.md's machine: 64 KB starts some 0.04 ms
// sooner than 128 KB, and 512 KB 0.05 ms later; 8 to 64 KB are alike.
// Mapping the program's file in place of reading it saves nothing: 1.045
// against 1.046 ms and 1.059 against 1.063 ms, medians of 3,600 runs each
// in 12 alternated rounds.)
constexpr std::size_t block_size = std::size_t{1} << 16;
uint8_t block[block_size];

// `name` as a message may show it: at most shown_cap bytes, and every byte
// that is not printable ASCII as '?', so no name can drive the terminal.
std::string shown(std::string_view name) {
    std::string text(name.substr(0, shown_cap));
    for (char& c : text) {
        if (c < ' ' || c > '~') {
            c = '?';
        }
    }
    return text;
}

// Stops the run; the message lives on after the throw, as fatal needs.
[[noreturn]] void refuse(std::string_view name) {
    static std::string message;
    message = "Integrity error: " + shown(name) + " is missing or altered.";
    fatal(message.c_str(), 3);
}

// A regular file open for reading, and its length when it was opened.
struct regular_file {
    int fd;
    std::uintmax_t size;
};

// Opens `path` (relative to the folder `dir`, unless absolute) if it is a
// regular file; fd is -1 otherwise.  The open never blocks (a FIFO, a
// terminal), and nothing but a regular file is read.
regular_file open_regular(int dir, const char* path) {
    int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return {-1, 0};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {-1, 0};
    }
    return {fd, static_cast<std::uintmax_t>(st.st_size)};
}

// Reads the file's bytes in blocks, handing each to `take`, then closes it;
// false on a read error.  Knowing the length saves the read that would meet
// the end, a system call for each file; a file that grows meanwhile is read
// as long as it was when opened.
template <typename Take>
bool read_whole(regular_file file, Take take) {
    std::uintmax_t left = file.size;
    bool ok = true;
    while (left > 0) {
        ssize_t got = ::read(file.fd, block, left < block_size ? static_cast<std::size_t>(left) : block_size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;  // cut short since it was opened: its digest tells
            break;
        }
        take(static_cast<std::size_t>(got));
        left -= static_cast<std::uintmax_t>(got);
    }
    ::close(file.fd);
    return ok;
}

// The SHA-256 digest of the regular file at `path` under `dir`; false when
// it cannot be read.
bool hash_file(int dir, const char* path, uint8_t digest[SHA256_DIGEST_SIZE]) {
    regular_file file = open_regular(dir, path);
    if (file.fd < 0) {
        return false;
    }
    sha256_ctx ctx;
    sha256_init(&ctx);
    if (!read_whole(file, [&](std::size_t got) { sha256_update(&ctx, got, block); })) {
        return false;
    }
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
    return true;
}

// The manifest's text; false when it is not a regular file of at most
// manifest_cap bytes that can be read.
bool read_manifest(int dir, std::string& text) {
    regular_file file = open_regular(dir, manifest_name.data());
    if (file.fd < 0) {
        return false;
    }
    if (file.size > manifest_cap) {
        ::close(file.fd);
        return false;
    }
    return read_whole(file, [&](std::size_t got) { text.append(reinterpret_cast<const char*>(block), got); });
}

// Where the running program lies: `image` opens its file, `prefix` is the
// directory above the one that holds it, with a final slash.
struct program_place {
    std::string image;
    std::string prefix;
};

// The target of the link at `path`; empty when it is not one.
std::string read_link(const char* path) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t got = ::readlink(path, target.data(), target.size());
        if (got < 0) {
            return {};
        }
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// /proc/self/exe opens the running image itself, even when its file has been
// renamed or deleted since it started.  Without /proc (a container or chroot
// that has none), the path the program was started by, resolved, stands in.
// Refuses the program when neither leads to it.
program_place find_program() {
    program_place place;
    std::string path = read_link("/proc/self/exe");
    if (!path.empty()) {
        place.image = "/proc/self/exe";
    } else if (const char* run_as = reinterpret_cast<const char*>(::getauxval(AT_EXECFN))) {
        if (char* real = ::realpath(run_as, nullptr)) {
            path = real;
            std::free(real);
            place.image = path;
        }
    }
    for (int up = 0; up < 2; up++) {
        std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            refuse(program_name);
        }
        path.resize(slash);
    }
    place.prefix = path + "/";
    return place;
}

// The prefix's folder, open for the time of the check.
struct prefix_folder {
    int fd;
    explicit prefix_folder(int opened) : fd(opened) {}
    prefix_folder(const prefix_folder&) = delete;
    prefix_folder& operator=(const prefix_folder&) = delete;
    ~prefix_folder() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// One file that the manifest lists.
struct listed_file {
    std::string_view name;
    uint8_t digest[SHA256_DIGEST_SIZE];
};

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

// Whether `name` stays inside the prefix: relative, no ".." component, and
// no NUL byte that would cut the path short.
bool confined(std::string_view name) {
    if (name.front() == '/' || name.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        if (name.substr(start, slash - start) == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Reads one manifest line, "DIGEST  NAME".  A line of another shape (CRLF
// line ends among them) means the manifest itself was altered.
listed_file parse_line(std::string_view line) {
    listed_file file;
    if (line.size() <= hex_digits + 2 || line.size() > hex_digits + 2 + name_cap || line.back() == '\r' ||
        line[hex_digits] != ' ' || (line[hex_digits + 1] != ' ' && line[hex_digits + 1] != '*') ||
        !decode_digest(line.data(), file.digest)) {
        refuse(manifest_name);
    }
    file.name = line.substr(hex_digits + 2);
    if (!confined(file.name)) {
        refuse(manifest_name);
    }
    return file;
}

// Every file the manifest lists, in its order; a final empty line is allowed.
// Each line end in `text` becomes a NUL, so that every name, which ends
// there, is a path as openat takes it.
std::vector<listed_file> parse_manifest(std::string& text) {
    std::vector<listed_file> files;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end == start && end + 1 >= text.size()) {
            break;
        }
        files.push_back(parse_line(std::string_view(text).substr(start, end - start)));
        text[end] = '\0';  // at text.size(), the string's own terminator
        start = end + 1;
    }
    for (std::string_view required : required_names) {
        bool listed = false;
        for (const listed_file& file : files) {
            listed = listed || file.name == required;
        }
        if (!listed) {
            refuse(manifest_name);
        }
    }
    return files;
}

}  // namespace

void check_integrity() {
    program_place place = find_program();
    // Every name is opened under the prefix's folder, found once: shorter
    // lookups than from the root, and no path made for each file.
    // (Measured side by side, hyperfine -N over 3,600 runs of P>5 each in
    // 12 alternated rounds, twice: medians 1.019 against 1.031 ms and 0.964
    // against 0.975 ms.)  O_PATH needs no read permission on the folder, as
    // the names through it need none.
    prefix_folder prefix{::open(place.prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    std::string manifest;
    if (prefix.fd < 0 || !read_manifest(prefix.fd, manifest)) {
        refuse(manifest_name);
    }
    for (const listed_file& file : parse_manifest(manifest)) {
        const char* path = file.name == program_name ? place.image.c_str() : file.name.data();
        uint8_t actual[SHA256_DIGEST_SIZE];
        if (!hash_file(prefix.fd, path, actual) || std::memcmp(file.digest, actual, SHA256_DIGEST_SIZE) != 0) {
            refuse(file.name);
        }
    }
}

}  // namespace kalo
