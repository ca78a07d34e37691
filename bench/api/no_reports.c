/* The library's solves with and without report text (kalo_set_reports),
 * side by side in one process: for each puzzle, runs of the two alternate,
 * on one thread, both streams dropped, and the medians are printed with
 * their ratio.  With ONE (text or count) it solves the puzzle once that way,
 * for an instruction count under callgrind.
 *
 *   no_reports RUNS PUZZLE...
 *   no_reports ONE text|count PUZZLE
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <kalo.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static double solve_once(kalo_run *run, const char *puzzle, int reports, unsigned long *count) {
    kalo_set_reports(run, reports);
    double start = now();
    if (kalo_solve(run, puzzle, strlen(puzzle)) != 0) {
        fprintf(stderr, "no_reports: %s did not solve\n", puzzle);
        exit(1);
    }
    *count = kalo_count(run);
    return now() - start;
}

int main(int argc, char **argv) {
    kalo_run *run = kalo_new();
    unsigned long count = 0;
    if (argc == 4 && strcmp(argv[1], "ONE") == 0) {
        solve_once(run, argv[3], strcmp(argv[2], "text") == 0, &count);
        printf("%lu solutions\n", count);
        kalo_free(run);
        return 0;
    }
    if (argc < 3) {
        fputs("usage: no_reports RUNS PUZZLE... | no_reports ONE text|count PUZZLE\n", stderr);
        return 2;
    }
    int runs = atoi(argv[1]);
    double *text = calloc((size_t)runs, sizeof *text);
    double *bare = calloc((size_t)runs, sizeof *bare);
    for (int p = 2; p < argc; p++) {
        unsigned long with = 0, without = 0;
        for (int i = 0; i < runs; i++) {
            text[i] = solve_once(run, argv[p], 1, &with);
            bare[i] = solve_once(run, argv[p], 0, &without);
        }
        if (with != without) {
            fprintf(stderr, "no_reports: %lu solutions with reports, %lu without\n", with, without);
            return 1;
        }
        qsort(text, (size_t)runs, sizeof *text, by_value);
        qsort(bare, (size_t)runs, sizeof *bare, by_value);
        double t = text[runs / 2] * 1e3, b = bare[runs / 2] * 1e3;
        printf("| `%s` | %lu | %.1f ms | %.1f ms | %.1fx |\n", argv[p], with, t, b, t / b);
    }
    free(text);
    free(bare);
    kalo_free(run);
    return 0;
}
