// The end-to-end runner: runs the built kalo on each case directory under
// tests/cases/<group>/<name>/ and compares both streams and the exit status
// with the case's files, byte for byte.  One GoogleTest test per case.
//
//   kalo_e2e KALO ROOT CASES [GROUP/NAME ...]
//   kalo_e2e --write KALO ROOT CASES [GROUP/NAME ...]
//
// KALO is the program, ROOT the repository root (for {root}), CASES the
// directory of the groups.  With no case named, every case under CASES runs.
// With --write the cases' expected files are written from the runs instead
// (make regen-cases): stdout and stderr where the run wrote any or the file
// is there, status where it is not 0 or the file is there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These three are set once in main, before the tests run. They are made absolute there because the
// child changes directory before it execs kalo_path, and a relative path would then lead
// elsewhere.
std::string kalo_path;
std::string root_dir;
std::string cases_dir;

// stat follows symbolic links, so a link to a directory counts as a directory.
bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling link counts as present. An expected file that is one
// is then reported as unreadable, not taken as absent.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Every byte of the descriptor from its start; false on a read error.
bool read_all(int fd, std::string& into) {
    into.clear();
    // The child writes through a duplicate of this descriptor, which shares its file offset. After
    // a run the offset therefore stands past the output and has to go back to 0.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    char block[65536];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        into.append(block, static_cast<std::size_t>(got));
    }
}

bool read_file(const std::string& path, std::string& into) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = read_all(fd, into);
    ::close(fd);
    return ok;
}

// When realpath fails the path comes back as given, so later errors show what was typed.
std::string absolute(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string out = real;
    std::free(real);
    return out;
}

// Only subdirectories are listed, sorted because readdir promises no order. A directory that
// cannot be opened gives an empty list.
std::vector<std::string> sorted_entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && is_directory(dir + "/" + name)) {
            names.push_back(name);
        }
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes as a C-like string literal: printable ASCII as is, the rest escaped.
std::string escaped(const std::string& bytes) {
    std::string out;
    // Unsigned, so that a byte from 128 up is not sign-extended: 0xe9 prints as \xe9, not as
    // \xffffffe9.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (c >= 32 && c < 127) {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
    }
    return out;
}

// A short window of `bytes` around `at`, with ... where it is cut.
std::string excerpt(const std::string& bytes, std::size_t at) {
    constexpr std::size_t before = 24;
    constexpr std::size_t after = 40;
    // The test keeps the unsigned subtraction from wrapping near the start. With 120 bytes and
    // `at` 100 the window is [76, 120): cut in front, and marked <end> behind. `at` may equal the
    // size, when one stream is a prefix of the other.
    std::size_t from = at > before ? at - before : 0;
    std::size_t to = std::min(bytes.size(), at + after);
    std::string out = from > 0 ? "...\"" : "\"";
    out += escaped(bytes.substr(from, to - from));
    out += '"';
    if (to < bytes.size()) {
        out += "...";
    } else {
        out += " <end>";
    }
    return out;
}

// Empty when equal; otherwise where and how `actual` departs from `expected`.
std::string difference(const char* stream, const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return "";
    }
    std::size_t at = 0;
    // Stops at the end of the shorter stream, so "abc" against "abcd" differs at byte 3.
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        at++;
    }
    std::string out = std::string(stream) + " differs at byte " + std::to_string(at) + " (expected " +
                      std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) + " bytes)\n";
    out += "  expected: " + excerpt(expected, at) + "\n";
    out += "  actual:   " + excerpt(actual, at) + "\n";
    return out;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that contains the pattern is
    // not expanded again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// One argument a line; a final line end is not an argument.
std::vector<std::string> split_args(const std::string& text) {
    std::vector<std::string> args;
    std::size_t from = 0;
    // An empty line is an empty argument: "a\n\nb\n" gives "a", "" and "b". Without a final line
    // end, `from` becomes size + 1, which also ends the loop.
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        args.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return args;
}

// A descriptor on an anonymous temporary file, for one captured stream.
int capture_file() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kalo-e2e-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    // With the name removed at once, the file goes away with its last descriptor, however the run
    // ends. Close-on-exec keeps this descriptor out of kalo; the copies dup2 makes on 1 and 2 do
    // not inherit that flag.
    if (fd >= 0) {
        ::unlink(pattern.c_str());
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return fd;
}

// The other members count only when `error` is empty, so check_case looks at it first.
struct run_result {
    std::string error;  // why kalo could not be run; empty when it ran
    std::string out;
    std::string err;
    int wait_status = 0;
};

// Runs kalo with `args` in `workdir`, standard input from /dev/null and both
// streams into temporary files (a case may write megabytes).
run_result run_kalo(const std::vector<std::string>& args, const std::string& workdir) {
    run_result r;
    int out_fd = capture_file();
    int err_fd = capture_file();
    int report[2] = {-1, -1};  // the child writes errno here if exec fails
    // Both pipe ends close on exec, so a successful exec shows up in the parent as end of file
    // with no bytes read.
    if (out_fd < 0 || err_fd < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        r.error = std::string("cannot set up the run: ") + std::strerror(errno);
        for (int fd : {out_fd, err_fd, report[0], report[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return r;
    }

    // Built before the fork, so the child need not allocate. The pointers lead into kalo_path and
    // `args`, which outlive the call, and execv needs the null at the end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kalo_path.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        int in_fd = ::open("/dev/null", O_RDONLY);
        int fail = 0;
        if (in_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 ||
            ::chdir(workdir.c_str()) != 0) {
            fail = errno;
        } else {
            ::execv(kalo_path.c_str(), argv.data());
            fail = errno;
        }
        // Reached only when the setup or the exec failed. _exit then leaves without flushing the
        // stdio buffers copied from the parent, which would print their text twice.
        ssize_t ignored = ::write(report[1], &fail, sizeof fail);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        r.error = std::string("cannot fork: ") + std::strerror(errno);
    } else {
        int child_errno = 0;
        ssize_t got;
        // Blocks until the child execs or reports. The parent has closed its own write end by now;
        // were it still open, this read would not see the end of file.
        do {
            got = ::read(report[0], &child_errno, sizeof child_errno);
        } while (got < 0 && errno == EINTR);
        // Nobody reads the streams during this wait. That works because they are files; a full
        // pipe would stall kalo here.
        while (::waitpid(pid, &r.wait_status, 0) < 0 && errno == EINTR) {
        }
        if (got == static_cast<ssize_t>(sizeof child_errno)) {
            r.error = "cannot run " + kalo_path + ": " + std::strerror(child_errno);
        } else if (!read_all(out_fd, r.out) || !read_all(err_fd, r.err)) {
            r.error = "cannot read the captured streams";
        }
    }
    ::close(report[0]);
    ::close(out_fd);
    ::close(err_fd);
    return r;
}

// check_case compares this text with its own "exit status N", so the two wordings must stay the
// same. A death by signal matches no expected status.
std::string describe(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return "exit status " + std::to_string(WEXITSTATUS(wait_status));
    }
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        return "killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    return "wait status " + std::to_string(wait_status);
}

// The arguments of the case in `dir`, into `args`; the runner's complaint
// about the case, empty when it has them.
std::string case_args(const std::string& name, const std::string& dir, std::vector<std::string>& args) {
    if (!is_directory(dir)) {
        return "runner error: " + dir + " is not a case directory\n";
    }
    const std::string puzzle = dir + "/puzzle";
    if (exists(dir + "/args")) {
        std::string text;
        if (!read_file(dir + "/args", text)) {
            return "runner error: cannot read " + dir + "/args\n";
        }
        for (std::string a : split_args(text)) {
            a = replace_all(a, "{puzzle}", puzzle);
            a = replace_all(a, "{dir}", dir);
            a = replace_all(a, "{root}", root_dir);
            args.push_back(a);
        }
    } else if (exists(puzzle)) {
        args.push_back(puzzle);
    } else {
        return "runner error: case " + name + " has neither a puzzle file nor an args file\n";
    }
    return "";
}

// The case's run, in the group's folder.
run_result run_case(const std::string& dir, const std::vector<std::string>& args) {
    return run_kalo(args, dir.substr(0, dir.rfind('/')));
}

// Runs one case and returns every mismatch, or the runner's own complaint
// about the case; empty when the case passes.
std::string check_case(const std::string& name) {
    const std::string dir = cases_dir + "/" + name;
    std::vector<std::string> args;
    std::string complaint = case_args(name, dir, args);
    if (!complaint.empty()) {
        return complaint;
    }

    std::string want_out;
    std::string want_err;
    std::string want_status = "0";
    const struct {
        const char* file;
        std::string* into;
    } expected[] = {{"stdout", &want_out}, {"stderr", &want_err}, {"status", &want_status}};
    for (const auto& e : expected) {
        std::string path = dir + "/" + e.file;
        if (exists(path) && !read_file(path, *e.into)) {
            return "runner error: cannot read " + path + "\n";
        }
    }
    char* end = nullptr;
    errno = 0;
    long status = std::strtol(want_status.c_str(), &end, 10);
    while (end != nullptr && (*end == '\n' || *end == ' ')) {
        end++;
    }
    if (want_status.empty() || end == nullptr || *end != '\0' || errno != 0 || status < 0 || status > 255) {
        return "runner error: " + dir + "/status does not hold an exit status: \"" + escaped(want_status) + "\"\n";
    }

    run_result r = run_case(dir, args);
    if (!r.error.empty()) {
        return "runner error: " + r.error + "\n";
    }
    std::string report = difference("stdout", want_out, r.out) + difference("stderr", want_err, r.err);
    std::string got = describe(r.wait_status);
    std::string want = "exit status " + std::to_string(status);
    if (got != want) {
        report += got + ", expected " + want + "\n";
    }
    return report;
}

bool write_file(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return f != nullptr && std::fclose(f) == 0 && ok;
}

// Writes the expected files of one case from its run; the complaint, empty
// when they are written.
std::string write_case(const std::string& name) {
    const std::string dir = cases_dir + "/" + name;
    std::vector<std::string> args;
    std::string complaint = case_args(name, dir, args);
    if (!complaint.empty()) {
        return complaint;
    }
    run_result r = run_case(dir, args);
    if (!r.error.empty() || !WIFEXITED(r.wait_status)) {
        return "case " + name + ": not written: " + (r.error.empty() ? describe(r.wait_status) : r.error) + "\n";
    }
    int status = WEXITSTATUS(r.wait_status);
    const struct {
        const char* file;
        std::string bytes;
        bool wanted;
    } files[] = {{"stdout", r.out, !r.out.empty()},
                 {"stderr", r.err, !r.err.empty()},
                 {"status", std::to_string(status) + "\n", status != 0}};
    for (const auto& f : files) {
        std::string path = dir + "/" + f.file;
        if ((f.wanted || exists(path)) && !write_file(path, f.bytes)) {
            return "case " + name + ": cannot write " + path + "\n";
        }
    }
    return "";
}

class case_test : public ::testing::Test {
public:
    explicit case_test(std::string name) : name_(std::move(name)) {}
    void TestBody() override {
        std::string report = check_case(name_);
        if (!report.empty()) {
            ADD_FAILURE() << "case " << name_ << ":\n" << report;
        }
    }

private:
    std::string name_;
};

void register_case(const std::string& name) {
    // Splits at the first slash: "a/b" becomes test b of suite a. A name with no slash serves as
    // both. The lambda holds its own copy of the name, since it runs later, under RUN_ALL_TESTS.
    std::size_t slash = name.find('/');
    std::string group = slash == std::string::npos ? name : name.substr(0, slash);
    std::string test = slash == std::string::npos ? name : name.substr(slash + 1);
    ::testing::RegisterTest(group.c_str(), test.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [name]() -> ::testing::Test* { return new case_test(name); });
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    bool write = argc > 1 && std::strcmp(argv[1], "--write") == 0;
    int first = write ? 2 : 1;
    if (argc < first + 3) {
        std::fprintf(stderr, "usage: %s [--write] KALO ROOT CASES [GROUP/NAME ...]\n", argv[0]);
        return 2;
    }
    kalo_path = absolute(argv[first]);
    root_dir = absolute(argv[first + 1]);
    cases_dir = absolute(argv[first + 2]);
    std::vector<std::string> names;
    for (int i = first + 3; i < argc; i++) {
        std::string name = argv[i];
        while (!name.empty() && name.back() == '/') {
            name.pop_back();
        }
        names.push_back(name);
    }
    if (names.empty()) {
        for (const std::string& group : sorted_entries(cases_dir)) {
            for (const std::string& name : sorted_entries(cases_dir + "/" + group)) {
                names.push_back(group + "/" + name);
            }
        }
    }
    if (write) {
        int failed = 0;
        for (const std::string& name : names) {
            std::string complaint = write_case(name);
            std::fputs(complaint.c_str(), stderr);
            failed += complaint.empty() ? 0 : 1;
        }
        std::fprintf(stderr, "%zu cases written, %d not\n", names.size() - static_cast<std::size_t>(failed), failed);
        return failed == 0 ? 0 : 1;
    }
    for (const std::string& name : names) {
        register_case(name);
    }
    return RUN_ALL_TESTS();
}
