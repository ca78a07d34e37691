/* The field collection one process per puzzle: each program given runs on
 * each puzzle in turn, side by side (the order of the programs turns from
 * one puzzle to the next), with standard input, output and error on
 * /dev/null; the time of a run is from its spawn to its end.
 *
 *   each PUZZLES.tsv DIR OUT PROGRAM...
 *
 * Writes each puzzle's text to DIR/ID.txt (the last field of its line,
 * with its line end), runs the programs on it, and writes to OUT a line a
 * puzzle: "id", then "status ns" for each program in the order given.  A
 * program that a signal ends has the status 128 + the signal. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

#include "collection.h"

extern char **environ;

enum { most_programs = 8 };

static void die(const char *what) {
    fprintf(stderr, "each: %s\n", what);
    exit(1);
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* One run of `program` on `path`: its status, and its time in `seconds`. */
static int run_once(const char *program, const char *path, double *seconds) {
    posix_spawn_file_actions_t files;
    if (posix_spawn_file_actions_init(&files) != 0 ||
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0) != 0) {
        die("posix_spawn_file_actions failed");
    }
    char *argv[] = {(char *)program, (char *)path, NULL};
    pid_t pid;
    double start = now();
    if (posix_spawn(&pid, program, &files, NULL, argv, environ) != 0) {
        die("cannot start a program");
    }
    int status;
    if (waitpid(pid, &status, 0) != pid) {
        die("waitpid failed");
    }
    *seconds = now() - start;
    posix_spawn_file_actions_destroy(&files);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int main(int argc, char **argv) {
    if (argc < 5 || argc - 4 > most_programs) {
        die("usage: each PUZZLES.tsv DIR OUT PROGRAM...");
    }
    int programs = argc - 4;
    FILE *in = fopen(argv[1], "r");
    FILE *out = fopen(argv[3], "w");
    if (!in || !out) {
        die("cannot open the collection or the output");
    }
    char *line = NULL;
    size_t size = 0;
    struct puzzle_line p;
    unsigned long puzzles = 0;
    size_t dir_length = strlen(argv[2]);
    while (next_puzzle(in, &line, &size, &p)) {
        char *path = malloc(dir_length + strlen(p.id) + 6);
        if (!path) {
            die("out of memory");
        }
        sprintf(path, "%s/%s.txt", argv[2], p.id);
        FILE *puzzle = fopen(path, "w");
        if (!puzzle || fwrite(p.text, 1, p.length, puzzle) != p.length || fclose(puzzle) != 0) {
            die("cannot write a puzzle file");
        }
        int status[most_programs];
        double seconds[most_programs];
        for (int k = 0; k < programs; k++) {
            int q = (int)((puzzles + (unsigned long)k) % (unsigned long)programs);
            status[q] = run_once(argv[4 + q], path, &seconds[q]);
        }
        fputs(p.id, out);
        for (int q = 0; q < programs; q++) {
            fprintf(out, "\t%d\t%.0f", status[q], seconds[q] * 1e9);
        }
        fputc('\n', out);
        free(path);
        puzzles++;
    }
    if (ferror(in) || fclose(out) != 0) {
        die("a read or a write failed");
    }
    free(line);
    return 0;
}
