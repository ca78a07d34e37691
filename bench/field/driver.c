/* The field collection in one process through the library: one kalo_run
 * solves every puzzle of a collection (bench/field/generate.py) in turn, on
 * one thread.
 *
 *   driver time  PUZZLES.tsv OUT   the reports go to a callback that drops
 *                                  them; OUT gets "id status ns" a puzzle
 *   driver check PUZZLES.tsv OUT   OUT gets "id status count solutions",
 *                                  the solutions as "A=1 B=2" joined by ";"
 *                                  (the first 64 of them)
 *
 * A puzzle's text is the last field of its line; it is solved as a puzzle
 * file of that line.  Built by bench/run.sh against each build's libkalo. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "collection.h"
#include "kalo.h"

enum { kept_solutions = 64 };

struct record {
    unsigned long count;
    char *text;
    size_t used, size;
};

static void drop(void *ctx, const char *bytes, size_t n) {
    (void)ctx;
    (void)bytes;
    (void)n;
}

static void die(const char *what) {
    fprintf(stderr, "driver: %s\n", what);
    exit(1);
}

static void append(struct record *r, const char *bytes, size_t n) {
    if (r->used + n + 1 > r->size) {
        r->size = 2 * (r->used + n + 1);
        r->text = realloc(r->text, r->size);
        if (!r->text) {
            die("out of memory");
        }
    }
    memcpy(r->text + r->used, bytes, n);
    r->used += n;
    r->text[r->used] = '\0';
}

static void keep(void *ctx, unsigned long number, const char *letters, const unsigned char *digits,
                 int count) {
    struct record *r = ctx;
    r->count = number;
    if (number > kept_solutions) {
        return;
    }
    if (number > 1) {
        append(r, ";", 1);
    }
    for (int i = 0; i < count; i++) {
        char pair[5] = {letters[i], '=', (char)('0' + digits[i]), ' ', '\0'};
        append(r, pair, i + 1 < count ? 4 : 3);
    }
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
    if (argc != 4 || (strcmp(argv[1], "time") != 0 && strcmp(argv[1], "check") != 0)) {
        die("usage: driver time|check PUZZLES.tsv OUT");
    }
    int checking = strcmp(argv[1], "check") == 0;
    FILE *in = fopen(argv[2], "r");
    FILE *out = fopen(argv[3], "w");
    if (!in || !out) {
        die("cannot open the collection or the output");
    }
    kalo_run *run = kalo_new();
    if (!run) {
        die("kalo_new failed");
    }
    kalo_set_output(run, drop, drop, NULL);
    struct record r = {0, NULL, 0, 0};
    if (checking) {
        kalo_set_solution(run, keep, &r);
    }
    char *line = NULL;
    size_t size = 0;
    struct puzzle_line p;
    double total = 0;
    unsigned long puzzles = 0;
    while (next_puzzle(in, &line, &size, &p)) {
        r.count = 0;
        r.used = 0;
        append(&r, "", 0);
        double start = now();
        int status = kalo_solve(run, p.text, p.length);
        double seconds = now() - start;
        total += seconds;
        puzzles++;
        if (checking) {
            fprintf(out, "%s\t%d\t%lu\t%s\n", p.id, status, r.count, r.text);
        } else {
            fprintf(out, "%s\t%d\t%.0f\n", p.id, status, seconds * 1e9);
        }
    }
    if (ferror(in) || fclose(out) != 0) {
        die("a read or a write failed");
    }
    fprintf(stderr, "driver: %lu puzzles in %.3f s\n", puzzles, total);
    free(line);
    free(r.text);
    kalo_free(run);
    return 0;
}
