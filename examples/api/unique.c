/* unique: which puzzles have exactly one solution?
 *
 * Reads puzzles from standard input, one per line (the conditions of each
 * on its line, such as "SEND+MORE=MONEY S>0 M>0"), and prints for each the
 * number of its solutions and the puzzle: 0, 1, or 2 for two or more, since
 * the search of a puzzle ends at its second solution (kalo_set_limit).  A
 * puzzle that KALO refuses is printed with "error" and KALO's exit status.
 *
 *   cc unique.c $(pkg-config --cflags --libs kalo) -o unique
 *   printf 'SEND+MORE=MONEY S>0 M>0\nA+B=C\n' | ./unique
 *   1 SEND+MORE=MONEY S>0 M>0
 *   2 A+B=C
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>

#include <kalo.h>

int main(void) {
    kalo_run *run = kalo_new();
    if (run == NULL) {
        fputs("unique: out of memory\n", stderr);
        return 1;
    }
    /* No output (both streams dropped), no report made: the count alone,
     * and the search ends at the second solution. */
    kalo_set_limit(run, 2);
    kalo_set_reports(run, 0);
    char *line = NULL;
    size_t size = 0;
    ssize_t length;
    while ((length = getline(&line, &size, stdin)) > 0) {
        if (line[length - 1] == '\n') {
            line[--length] = '\0';
        }
        int status = kalo_solve(run, line, (size_t)length);
        if (status != 0) {
            printf("error %d %s\n", status, line);
        } else {
            printf("%lu %s\n", kalo_count(run), line);
        }
    }
    free(line);
    kalo_free(run);
    return ferror(stdout) || fflush(stdout) != 0 ? 1 : 0;
}
