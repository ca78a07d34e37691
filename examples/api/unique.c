/* unique: which puzzles have exactly one solution?
 *
 * Reads puzzles from standard input, one per line (the conditions of each
 * on its line, such as "SEND+MORE=MONEY S>0 M>0"), and prints for each the
 * number of its solutions and the puzzle: 0, 1, or 2 for two or more, since
 * the search of a puzzle stops at its second solution.  A puzzle that KALO
 * refuses is printed with "error" and KALO's exit status.
 *
 *   cc unique.c $(pkg-config --cflags --libs kalo) -o unique
 *   printf 'SEND+MORE=MONEY S>0 M>0\nA+B=C\n' | ./unique
 *   1 SEND+MORE=MONEY S>0 M>0
 *   2 A+B=C
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kalo.h>

struct count {
    kalo_run *run;
    unsigned long found;
};

/* Each solution: counted, and the search stopped at the second. */
static void on_solution(void *ctx, unsigned long number, const char *letters,
                        const unsigned char *digits, int n) {
    struct count *c = ctx;
    (void)letters;
    (void)digits;
    (void)n;
    c->found = number;
    if (number == 2) {
        kalo_stop(c->run);
    }
}

int main(void) {
    struct count c = {kalo_new(), 0};
    if (c.run == NULL) {
        fputs("unique: out of memory\n", stderr);
        return 1;
    }
    kalo_set_solution(c.run, on_solution, &c); /* no output: both streams dropped */
    char *line = NULL;
    size_t size = 0;
    ssize_t length;
    while ((length = getline(&line, &size, stdin)) > 0) {
        if (line[length - 1] == '\n') {
            line[--length] = '\0';
        }
        c.found = 0;
        int status = kalo_solve(c.run, line, (size_t)length);
        if (status != 0 && c.found < 2) {
            printf("error %d %s\n", status, line);
        } else {
            printf("%lu %s\n", c.found, line);
        }
    }
    free(line);
    kalo_free(c.run);
    return ferror(stdout) || fflush(stdout) != 0 ? 1 : 0;
}
