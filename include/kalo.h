/* KALO as a library: solve digit puzzles of the cryptarithm kind
 * (SEND+MORE=MONEY) from inside another program.
 *
 * A kalo_run is one solver: give it where its output goes, then solve as
 * many puzzles with it as you like, one at a time.  Runs share nothing, so
 * several may solve at once on several threads.  Each solve writes exactly
 * the bytes that the kalo program writes for the same puzzle file: the
 * error stream's (banner, echo of the puzzle, messages) to `err` and
 * standard output's (reports and the closing line) to `out`, and returns
 * the program's exit status.
 *
 * The library installs no signal handler, touches no terminal, reads no
 * keyboard and never ends the process.  Plain C, usable from C++.
 * The manual page is kalo(3). */
#ifndef KALO_H
#define KALO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KALO_API __attribute__((visibility("default")))
#else
#define KALO_API
#endif

typedef struct kalo_run kalo_run;

/* Receives `n` bytes of a stream; called on the thread that solves. */
typedef void (*kalo_write_fn)(void *ctx, const char *bytes, size_t n);

/* Receives each solution before its report is written: its number (1 for
 * the first), and its `count` letters with their digits (0 to 9) in the
 * order of the report, ascending digits.  `letters` ends with a NUL. */
typedef void (*kalo_solution_fn)(void *ctx, unsigned long number,
                                 const char *letters, const unsigned char *digits, int count);

/* Called on the thread that solves at each of the walk's looks at its
 * requests (every 65536th node) while it walks on one thread: a host whose
 * only thread solves (a Web Worker) looks at its own events there and may
 * call kalo_stop and kalo_progress (the progress of that node).  Returns
 * KALO_POLL_FLUSH to have the reports found so far written to `out` at
 * once, KALO_POLL_SOON to be called again at the next node (where nodes
 * are slow), both, or 0. */
#define KALO_POLL_FLUSH 1
#define KALO_POLL_SOON 2
typedef int (*kalo_poll_fn)(void *ctx);

/* A new run, writing nowhere and walking on one thread; NULL when out of
 * memory.  Every call takes a NULL run: a solve returns 2 (exhausted
 * memory) and writes nothing, kalo_progress and kalo_count return 0, the
 * others do nothing. */
KALO_API kalo_run *kalo_new(void);
KALO_API void kalo_free(kalo_run *run);

/* The setters take effect at the next solve; the run's own callbacks may
 * call them too. */
/* Where the two streams go, each with `ctx`; NULL discards that stream. */
KALO_API void kalo_set_output(kalo_run *run, kalo_write_fn out, kalo_write_fn err, void *ctx);
/* The solution callback, with its own `ctx`; NULL: none. */
KALO_API void kalo_set_solution(kalo_run *run, kalo_solution_fn fn, void *ctx);
/* The poll function (above), with its own `ctx`; NULL: none. */
KALO_API void kalo_set_poll(kalo_run *run, kalo_poll_fn fn, void *ctx);
/* The threads of the walk: 1 (the default) walks on the caller's thread
 * alone, 0 takes every core the process may run on. */
KALO_API void kalo_set_threads(kalo_run *run, int threads);

/* The number of solutions after which the search ends, with status 0 and
 * the closing line "Stopped at the solution limit." in place of the others:
 * the first `limit` solutions in the walk's order, on any number of threads.
 * 0 (the default): no limit.  NULL: nothing happens. */
KALO_API void kalo_set_limit(kalo_run *run, unsigned long limit);
/* 1 (the default) writes each solution's report to `out`; 0 writes none:
 * the solutions go only to the solution callback and the count, `out` gets
 * the closing line alone and `err` only the message of a failed solve, as
 * one line ("Parsing error.\n").  NULL: nothing happens. */
KALO_API void kalo_set_reports(kalo_run *run, int reports);

/* Solves the puzzle file held in text[0..n) (NULL: an empty file) and
 * returns the exit status: 0 when the search ran to its end, else that of
 * the message written on `err` (1: an input error, 2: a parsing error,
 * exhausted memory or a stop, 3: an internal error). */
KALO_API int kalo_solve(kalo_run *run, const char *text, size_t n);
/* The same for the puzzle file at `path`. */
KALO_API int kalo_solve_file(kalo_run *run, const char *path);

/* From any thread, or from a callback: ends the search as the user's abort
 * does ("Yes.", status 2).  From the solution callback, that solution's
 * report is the last; from another thread during a call of the output
 * function, at most one report follows that call.  A stop while no solve
 * runs is forgotten when the next one starts. */
KALO_API void kalo_stop(kalo_run *run);

/* The progress text that a key would show at the current node of the
 * search ("Progress: 62103/98765"), written NUL-terminated into buf[0..n)
 * as far as it fits (buf NULL: nowhere); returns its length, 0 when no
 * search runs.  From another thread it waits for the walk's next look at
 * its requests: the next node (on several threads, the next report or
 * block of reports), plus the callbacks of the run under way then, at
 * most one solution callback and two calls of the output function; 0 when
 * the search ends first. */
KALO_API int kalo_progress(kalo_run *run, char *buf, size_t n);

/* The number of solutions that the last solve reported, however it ended
 * (its end, the limit, a stop, an error); 0 before the first solve, while
 * one runs, and for NULL. */
KALO_API unsigned long kalo_count(const kalo_run *run);

/* "0.91" */
KALO_API const char *kalo_version(void);

#ifdef __cplusplus
}
#endif

#endif
