#!/usr/bin/env python3
"""make_puzzles: digit puzzles from a word list.

Every sum of K words of the list (the same word may come more than once)
whose total is another word of the list is a candidate, such as
SEND+MORE=MONEY; the leading letter of every word of two letters or more
may not be 0.  A candidate is kept when it has exactly one solution.  The
kept puzzles are written one a line, in the order of the candidates, as
`python3 -m kalo check` reads them; a line of figures goes to the error
stream.

    make_puzzles.py WORDS [-k K] [--threads N]                 # in this process
    make_puzzles.py WORDS [-k K] --processes N                 # on N processes of this machine
    make_puzzles.py WORDS [-k K] --local-cluster N             # on N Dask worker processes here
    make_puzzles.py WORDS [-k K] --scheduler tcp://HOST:8786   # on a Dask cluster

Threads share one interpreter: each solve gives up the GIL, but a
candidate's Python (making it, and taking the GIL back after its solve)
keeps them waiting on each other, so processes go further.

The candidates are cut into tasks by their first addends (--task words a
task), and each task checks its own with one kalo.Run: so the results, and
their order, are the same however many threads or workers share the tasks.
Only candidates that can hold are checked: ten letters or fewer, and a
total no shorter than the longest addend and no longer than K numbers of
its length can make.
"""
import argparse
import itertools
import sys
import time


def read_words(path):
    """The list's words: one a line, the first field of it, as bytes; a
    word of letters only, kept once."""
    seen = {}
    with open(path, "rb") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0].isalpha():
                seen.setdefault(fields[0], None)
    return list(seen)


def totals_for(words, k):
    """For each length L of a longest addend, the totals that a sum of K
    numbers of L digits or fewer can have: as long as L, or longer by as
    many digits as K numbers of L digits carry.  In the list's order."""
    by_length = {}
    for w in words:
        by_length.setdefault(len(w), []).append(w)
    lengths = sorted(by_length)
    carry = len(str(k - 1))
    return {L: [w for w in words if L <= len(w) <= L + carry] for L in lengths}


def puzzle_of(addends, total):
    words = list(addends) + [total]
    leading = sorted({w[:1] for w in words if len(w) > 1})
    return b"+".join(addends) + b"=" + total + b"".join(b" " + letter + b">0" for letter in leading)


def candidates(words, k, first, totals=None):
    """The candidates whose first addend is words[first], in order: the
    other addends from there on (so each multiset of addends comes once),
    and every total that is not an addend, of a length the sum can have,
    with ten letters or fewer in all."""
    totals = totals or totals_for(words, k)
    for rest in itertools.combinations_with_replacement(range(first, len(words)), k - 1):
        addends = [words[first]] + [words[i] for i in rest]
        letters = set(b"".join(addends))
        if len(letters) > 10:
            continue
        for total in totals[max(len(w) for w in addends)]:
            if total not in addends and len(letters.union(total)) <= 10:
                yield puzzle_of(addends, total)


def check_task(words, k, firsts):
    """One task: the kept puzzles among the candidates of these first
    addends, in order, and how many candidates there were."""
    import kalo

    kept = []
    checked = 0
    totals = totals_for(words, k)
    with kalo.Run(reports=False, limit=2) as run:
        for first in firsts:
            for puzzle in candidates(words, k, first, totals):
                checked += 1
                if run.solve(puzzle) == 1:
                    kept.append(puzzle)
    return kept, checked


def tasks(words, per_task):
    firsts = range(len(words))
    return [list(firsts[i : i + per_task]) for i in range(0, len(words), per_task)]


def make_here(words, k, per_task, threads):
    """In this process, on `threads` threads: each solve gives up the GIL."""
    work = tasks(words, per_task)
    if threads <= 1:
        return [check_task(words, k, t) for t in work]
    from concurrent.futures import ThreadPoolExecutor

    with ThreadPoolExecutor(threads) as pool:
        return list(pool.map(lambda t: check_task(words, k, t), work))


def make_on_processes(words, k, per_task, processes):
    """On `processes` processes of this machine, the tasks in order."""
    from concurrent.futures import ProcessPoolExecutor

    work = tasks(words, per_task)
    with ProcessPoolExecutor(processes) as pool:
        return list(pool.map(check_task, [words] * len(work), [k] * len(work), work))


def make_on_dask(words, k, per_task, client):
    """On the workers of a Dask client: the word list goes to them once,
    then a task each; the results are taken in the tasks' order."""
    [shared] = client.scatter([words], broadcast=True)
    futures = [client.submit(check_task, shared, k, t, pure=False) for t in tasks(words, per_task)]
    return client.gather(futures)


def make(words, k=2, per_task=4, threads=1, processes=0, client=None):
    """The kept puzzles, in order, and the number of candidates checked."""
    if client is not None:
        results = make_on_dask(words, k, per_task, client)
    elif processes > 0:
        results = make_on_processes(words, k, per_task, processes)
    else:
        results = make_here(words, k, per_task, threads)
    kept = [p for task_kept, _ in results for p in task_kept]
    return kept, sum(n for _, n in results)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Digit puzzles with one solution from a word list.")
    parser.add_argument("words", help="the word list, one word a line")
    parser.add_argument("-k", type=int, default=2, help="addends in a sum (default 2)")
    parser.add_argument("--task", type=int, default=4, help="first addends in a task (default 4)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--threads", type=int, default=1, help="threads of this process (default 1)")
    where.add_argument("--processes", type=int, default=0, metavar="N", help="N processes of this machine")
    where.add_argument("--local-cluster", type=int, metavar="N", help="a Dask cluster of N worker processes here")
    where.add_argument("--scheduler", metavar="ADDRESS", help="the Dask scheduler of a cluster (tcp://host:8786)")
    args = parser.parse_args(argv)
    if args.k < 2:
        parser.error("-k: two addends or more")
    words = read_words(args.words)
    start = time.monotonic()
    if args.local_cluster or args.scheduler:
        from dask.distributed import Client, LocalCluster

        if args.scheduler:
            client = Client(args.scheduler)
        else:
            client = Client(LocalCluster(n_workers=args.local_cluster, threads_per_worker=1, processes=True,
                                         dashboard_address=None))
        with client:
            kept, checked = make(words, args.k, args.task, client=client)
    else:
        kept, checked = make(words, args.k, args.task, threads=args.threads, processes=args.processes)
    seconds = time.monotonic() - start
    for puzzle in kept:
        sys.stdout.buffer.write(puzzle + b"\n")
    sys.stdout.buffer.flush()
    print(f"{len(words)} words, {checked} candidates, {len(kept)} kept, {seconds:.3f} s, "
          f"{checked / seconds if seconds > 0 else 0:.0f} candidates/s", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
