/* The library's run for the failure points: one handle solves the puzzle
 * file by kalo_solve_file, the same text from memory by kalo_solve, a
 * puzzle known to be good, and then the puzzle again with a limit of three
 * solutions, without report text, and with both, each solve's two streams
 * caught by the out and err callbacks.  The shim (shim.c) counts and fails the library's calls as
 * it does the program's.
 *
 *   kalo_faults_library PUZZLE     (threads: KALO_THREADS, as the program)
 *
 * Writes on standard output, for each solve, "solve STATUS OUT ERR COUNT\n"
 * (COUNT: kalo_count after it) and then OUT bytes of what the out callback
 * got and ERR bytes of the err callback's; or "new failed\n" when kalo_new gives no handle.  Its own
 * reads and writes go straight to the system and its buffers are static, so
 * that every call the shim counts is the library's. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kalo.h"

struct stream {
    char bytes[1 << 23];
    size_t n;
    int overflow;
};
static struct stream out_caught, err_caught;
static char puzzle[1 << 20];
static size_t puzzle_size;

static void catch_bytes(struct stream* s, const char* p, size_t n) {
    if (n > sizeof s->bytes - s->n) {
        s->overflow = 1;
        return;
    }
    memcpy(s->bytes + s->n, p, n);
    s->n += n;
}

static void on_out(void* ctx, const char* p, size_t n) {
    (void)ctx;
    catch_bytes(&out_caught, p, n);
}

static void on_err(void* ctx, const char* p, size_t n) {
    (void)ctx;
    catch_bytes(&err_caught, p, n);
}

static int put(const char* p, size_t n) {
    while (n > 0) {
        long done = syscall(SYS_write, 1, p, n);
        if (done <= 0) {
            return 0;
        }
        p += done;
        n -= (size_t)done;
    }
    return 1;
}

static int put_text(const char* s) {
    return put(s, strlen(s));
}

static int put_number(unsigned long v) {
    char text[24];
    int at = (int)sizeof text;
    do {
        text[--at] = (char)('0' + v % 10);
        v /= 10;
    } while (v > 0);
    return put(text + at, sizeof text - (size_t)at);
}

/* One solve's record; false when the driver itself could not keep it. */
static int record(kalo_run* run, int status) {
    int ok = !out_caught.overflow && !err_caught.overflow && status >= 0 && put_text("solve ") &&
             put_number((unsigned long)status) && put_text(" ") && put_number(out_caught.n) && put_text(" ") &&
             put_number(err_caught.n) && put_text(" ") && put_number(kalo_count(run)) && put_text("\n") &&
             put(out_caught.bytes, out_caught.n) && put(err_caught.bytes, err_caught.n);
    out_caught.n = err_caught.n = 0;
    return ok;
}

static int read_puzzle(const char* path) {
    int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    for (;;) {
        long n = syscall(SYS_read, fd, puzzle + puzzle_size, sizeof puzzle - puzzle_size);
        if (n <= 0 || puzzle_size + (size_t)n == sizeof puzzle) {
            syscall(SYS_close, fd);
            return n == 0;
        }
        puzzle_size += (size_t)n;
    }
}

int main(int argc, char** argv) {
    static const char good[] = "SEND+MORE=MONEY\n";
    if (argc != 2 || !read_puzzle(argv[1])) {
        syscall(SYS_write, 2, "kalo_faults_library: no puzzle\n", 31);
        return 3;
    }
    const char* threads = getenv("KALO_THREADS");
    kalo_run* run = kalo_new();
    if (run == NULL) {
        return put_text("new failed\n") ? 0 : 3;
    }
    kalo_set_output(run, on_out, on_err, NULL);
    kalo_set_threads(run, threads != NULL ? atoi(threads) : 1);
    int ok = record(run, kalo_solve_file(run, argv[1]));
    ok = ok && record(run, kalo_solve(run, puzzle, puzzle_size));
    ok = ok && record(run, kalo_solve(run, good, sizeof good - 1));
    kalo_set_limit(run, 3);
    ok = ok && record(run, kalo_solve(run, puzzle, puzzle_size));
    kalo_set_limit(run, 0);
    kalo_set_reports(run, 0);
    ok = ok && record(run, kalo_solve(run, puzzle, puzzle_size));
    kalo_set_limit(run, 3);
    ok = ok && record(run, kalo_solve_file(run, argv[1]));
    kalo_free(run);
    return ok ? 0 : 3;
}
