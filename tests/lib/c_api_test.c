/* The interface from C, compiled as C against the shared library: a solve
 * with its output and callbacks, a stop from the callback, a failed solve,
 * a limit, a solve without report text, the count and the version; and the library leaves the process's signals as it found
 * them.  Exits 0 when every check holds. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "kalo.h"

static int failures = 0;

#define CHECK(cond)                                                          \
    do {                                                                     \
        if (!(cond)) {                                                       \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            failures++;                                                      \
        }                                                                    \
    } while (0)

struct sink {
    char out[4096];
    size_t out_n;
    char err[4096];
    size_t err_n;
    char letters[16];
    unsigned char digits[16];
    unsigned long last;
    kalo_run *run;
    unsigned long stop_at;
};

static void put(char *to, size_t *n, const char *bytes, size_t k) {
    if (*n + k < 4096) {
        memcpy(to + *n, bytes, k);
        *n += k;
        to[*n] = '\0';
    }
}

static void on_out(void *ctx, const char *bytes, size_t n) {
    struct sink *s = ctx;
    put(s->out, &s->out_n, bytes, n);
}

static void on_err(void *ctx, const char *bytes, size_t n) {
    struct sink *s = ctx;
    put(s->err, &s->err_n, bytes, n);
}

static void on_solution(void *ctx, unsigned long number, const char *letters, const unsigned char *digits,
                        int count) {
    struct sink *s = ctx;
    s->last = number;
    memcpy(s->letters, letters, (size_t)count + 1);
    memcpy(s->digits, digits, (size_t)count);
    if (number == s->stop_at) {
        kalo_stop(s->run);
    }
}

/* The file at KALO_SOURCE_DIR/`path`, NUL-terminated, in `to` (4096
 * bytes); an empty text when it cannot be read whole. */
static const char *source_file(const char *path, char *to) {
    char name[1024];
    snprintf(name, sizeof name, "%s/%s", KALO_SOURCE_DIR, path);
    FILE *f = fopen(name, "rb");
    size_t n = f != NULL ? fread(to, 1, 4095, f) : 0;
    if (f == NULL || !feof(f)) {
        fprintf(stderr, "cannot read %s whole\n", name);
        n = 0;
    }
    if (f != NULL) {
        fclose(f);
    }
    to[n] = '\0';
    return to;
}

/* Whether every signal that the program handles still has its default
 * action. */
static int signals_untouched(void) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGCONT, SIGIO, SIGXFSZ, SIGALRM};
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; i++) {
        struct sigaction now;
        if (sigaction(signals[i], NULL, &now) != 0 || now.sa_handler != SIG_DFL) {
            fprintf(stderr, "signal %d is no longer at its default action\n", signals[i]);
            return 0;
        }
    }
    return 1;
}

int main(void) {
    static struct sink s;
    static char puzzle[4096], want_out[4096], want_err[4096], all_out[4096], stopped[4096];
    CHECK(signals_untouched());
    /* The bytes of the program's run on the same file, as its case holds them. */
    source_file("examples/send_more_money_nonzero.txt", puzzle);
    source_file("tests/cases/examples/send_more_money_nonzero/stdout", want_out);
    source_file("tests/cases/examples/send_more_money_nonzero/stderr", want_err);
    source_file("tests/cases/examples/many_solutions/stdout", all_out);  /* A+B=C */
    kalo_run *run = kalo_new();
    CHECK(run != NULL);
    s.run = run;
    kalo_set_output(run, on_out, on_err, &s);
    kalo_set_solution(run, on_solution, &s);
    CHECK(puzzle[0] != '\0' && kalo_solve(run, puzzle, strlen(puzzle)) == 0);
    CHECK(want_err[0] != '\0' && strcmp(s.err, want_err) == 0);
    CHECK(want_out[0] != '\0' && strcmp(s.out, want_out) == 0);
    CHECK(s.last == 1);
    CHECK(strcmp(s.letters, "OMYENDRS") == 0);
    CHECK(memcmp(s.digits, "\0\1\2\5\6\7\10\11", 8) == 0);

    /* Stopped at the second of A+B=C's solutions. */
    memset(&s, 0, sizeof s);
    s.run = run;
    s.stop_at = 2;
    CHECK(kalo_solve(run, "A+B=C", 5) == 2);
    CHECK(s.last == 2);
    /* The reports up to the stop: a part of the full run's, and nothing after. */
    CHECK(s.out_n > 0 && s.out_n < strlen(all_out) && strncmp(s.out, all_out, s.out_n) == 0);
    memcpy(stopped, s.out, s.out_n + 1);
    CHECK(s.err_n >= 6 && strcmp(s.err + s.err_n - 6, "\nYes.\n") == 0);

    /* A parsing error, then the handle solves again. */
    memset(&s, 0, sizeof s);
    s.run = run;
    CHECK(kalo_solve(run, "A+", 2) == 2);
    CHECK(strcmp(s.err, "KALO 0.91\nParsing...\nA+\nParsing error.\n") == 0);
    CHECK(kalo_solve(run, "A=1", 3) == 0);

    /* On four threads, a search long enough to hand its walk out. */
    kalo_set_threads(run, 4);
    kalo_set_output(run, NULL, NULL, NULL);
    kalo_set_solution(run, NULL, NULL);
    CHECK(kalo_solve(run, "ABCDE+FGHIJ=99999 ABCDE>FGHIJ", 29) == 0);
    CHECK(signals_untouched());

    /* A limit of two on A+B=C's 32 solutions, then no report text: the
     * closing line alone, and the count. */
    memset(&s, 0, sizeof s);
    s.run = run;
    kalo_set_threads(run, 1);
    kalo_set_output(run, on_out, on_err, &s);
    kalo_set_solution(run, on_solution, &s);
    kalo_set_limit(run, 2);
    CHECK(kalo_solve(run, "A+B=C", 5) == 0);
    CHECK(kalo_count(run) == 2 && s.last == 2);
    /* The same two reports as the stop, then the closing line alone, as a
     * solve without report text writes it. */
    size_t reports_n = strlen(stopped);
    CHECK(s.out_n > reports_n && strncmp(s.out, stopped, reports_n) == 0);
    char limited_closing[64];
    snprintf(limited_closing, sizeof limited_closing, "%s", s.out + reports_n);
    memset(&s, 0, sizeof s);
    s.run = run;
    kalo_set_reports(run, 0);
    CHECK(kalo_solve(run, "A+B=C", 5) == 0);
    CHECK(kalo_count(run) == 2 && s.last == 2);
    CHECK(strcmp(s.out, limited_closing) == 0 && strchr(s.out, '\n') == s.out + s.out_n - 1);
    memset(&s, 0, sizeof s);
    s.run = run;
    kalo_set_limit(run, 0);
    CHECK(kalo_solve(run, "A+B=C", 5) == 0);
    CHECK(kalo_count(run) == 32 && s.last == 32);
    /* The closing line of the full run: the last line of its case. */
    size_t all_n = strlen(all_out);
    CHECK(s.out_n < all_n && strcmp(s.out, all_out + all_n - s.out_n) == 0 && all_out[all_n - s.out_n - 1] == '\n');
    CHECK(strchr(s.out, '\n') == s.out + s.out_n - 1);
    CHECK(s.err_n == 0);
    CHECK(kalo_solve(run, "A+", 2) == 2 && kalo_count(run) == 0);
    CHECK(strcmp(s.err, "Parsing error.\n") == 0);
    kalo_set_reports(run, 1);

    /* A null handle: the setters do nothing, the count is 0. */
    kalo_set_limit(NULL, 3);
    kalo_set_reports(NULL, 0);
    CHECK(kalo_count(NULL) == 0);

    char buf[32];
    CHECK(kalo_progress(run, buf, sizeof buf) == 0);
    CHECK(strcmp(kalo_version(), "0.91") == 0);
    kalo_free(run);
    kalo_free(NULL);
    return failures == 0 ? 0 : 1;
}
