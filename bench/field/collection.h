/* Reading a field collection (bench/field/generate.py) in the C programs
 * that run it: a line a puzzle, tab-separated, its id first and its text
 * last. */
#ifndef FIELD_COLLECTION_H
#define FIELD_COLLECTION_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

struct puzzle_line {
    char *id;         /* the first field, NUL-terminated in the line */
    const char *text; /* the last field, with its line end */
    size_t length;
};

/* The next line of `in` into *line (getline's buffer), or 0 at the end;
 * a line without fields ends the program. */
static int next_puzzle(FILE *in, char **line, size_t *size, struct puzzle_line *p) {
    ssize_t n = getline(line, size, in);
    if (n <= 0) {
        return 0;
    }
    char *tab = strchr(*line, '\t');
    char *last = strrchr(*line, '\t');
    if (!tab || !last) {
        fprintf(stderr, "a line of the collection has no fields\n");
        exit(1);
    }
    *tab = '\0';
    p->id = *line;
    p->text = last + 1;
    p->length = (size_t)(*line + n - (last + 1));
    return 1;
}

#endif
