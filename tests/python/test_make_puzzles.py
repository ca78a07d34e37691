"""examples/python/make_puzzles.py: the kept puzzles are the candidates with
one solution, the same and in the same order in one process, on threads and
on a local Dask cluster of worker processes."""
import os
import subprocess
import sys

import pytest

import kalo
import make_puzzles
from test_kalo import ROOT

WORDS = os.path.join(os.path.dirname(__file__), "words.txt")


@pytest.fixture(scope="module")
def words():
    return make_puzzles.read_words(WORDS)


@pytest.fixture(scope="module")
def alone(words):
    return make_puzzles.make(words, k=2)


def test_the_kept_are_the_candidates_with_one_solution(words, alone):
    kept, checked = alone
    every = [p for first in range(len(words)) for p in make_puzzles.candidates(words, 2, first)]
    assert checked == len(every)
    assert kept == [p for p in every if kalo.count(p, limit=2) == 1]
    assert b"SEND+MORE=MONEY M>0 S>0" in kept
    assert not any(b"TWO+TWO=FOUR" in p for p in kept)  # a candidate of seven solutions


def test_candidates_are_every_sum_once(words):
    every = [p for first in range(len(words)) for p in make_puzzles.candidates(words, 2, first)]
    assert len(every) == len(set(every))
    assert b"MORE+SEND=MONEY M>0 S>0" not in every  # the same sum as SEND+MORE
    assert b"SEND+SEND=NINE N>0 S>0" in every  # a word twice
    assert not any(p.startswith(b"SEND+MONEY=MONEY") for p in every)  # the total is another word


def test_threads_and_processes_keep_the_same_in_the_same_order(words, alone):
    assert make_puzzles.make(words, k=2, per_task=3, threads=4) == alone
    assert make_puzzles.make(words, k=2, per_task=5, processes=2) == alone


def test_a_local_cluster_keeps_the_same_in_the_same_order(words, alone):
    distributed = pytest.importorskip("distributed")
    # The workers are processes of their own: they find the module, the
    # example and the library as this one does.
    os.environ["PYTHONPATH"] = os.pathsep.join([os.path.join(ROOT, "python"), os.path.dirname(make_puzzles.__file__)])
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            assert len(client.scheduler_info()["workers"]) == 3
            assert make_puzzles.make(words, k=2, per_task=3, client=client) == alone
            three = make_puzzles.make(words[:14], k=3, per_task=2, client=client)
    assert three == make_puzzles.make(words[:14], k=3)


def test_the_script_writes_the_kept_one_a_line(alone):
    got = subprocess.run([sys.executable, make_puzzles.__file__, WORDS, "-k", "2", "--threads", "2"],
                         capture_output=True, check=True)
    assert got.stdout == b"".join(p + b"\n" for p in alone[0])
    assert b"candidates/s" in got.stderr
