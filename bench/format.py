#!/usr/bin/env python3
"""Turns one run of bench/run.sh (its results folder) into bench/RESULTS.md.

    format.py RESULTS_DIR > bench/RESULTS.md
    format.py --splice-scaling RESULTS_DIR bench/RESULTS.md
    format.py --splice-field RESULTS_DIR bench/RESULTS.md

Reads env.tsv, peers.tsv, json/*.json (hyperfine --export-json, one command
each), micro.json (Google Benchmark) and scaling.tsv (bench/scaling), and
prints Markdown.  With --splice-scaling it makes only the input-scaling
section and puts it in place of that section of the given file;
--splice-field does the same for the field collection's section, from
field/ (bench/field: the collection, the answers checked, the times).
"""
import json
import sys
from pathlib import Path

PUZZLE_DIR = Path(__file__).resolve().parent / 'puzzles'
PUZZLES = []  # (name, text) in the suite's order, filled by load()

PEERS = [
    ('minizinc', 'MiniZinc + Gecode'),
    ('swi', 'SWI-Prolog clp(fd)'),
    ('gprolog', 'GNU Prolog FD'),
    ('python', 'Python brute force'),
]

# The limit program that stands for a puzzle: the floor under KALO's time.
LIMIT_OF = {'halves_negative': 'leaf_test', 'identity_ten': 'reports'}

LIMITS = [
    ('bare_walk', 'the walk alone: ten letters, no condition, 9,864,101 nodes'),
    ('leaf_test', 'the walk and ABCDE+FGHIJ<0 as slot weights, tested at the 3,628,800 leaves'),
    ('reports', "the walk writing ABCDEFGHIJ=ABCDEFGHIJ's 3,628,800 reports, byte for byte KALO's"),
]


def load(folder):
    env = read_env(folder)
    states = {}
    solutions = {}
    peers_tsv = folder / 'peers.tsv'
    for line in (peers_tsv.read_text().splitlines() if peers_tsv.exists() else []):
        peer, name, state, count = line.split('\t')
        states[peer, name] = state
        if name not in solutions:
            text = ' '.join((PUZZLE_DIR / f'{name}.txt').read_text().split())
            PUZZLES.append((name, text))
        solutions[name] = int(count)
    timings = {}
    for path in (folder / 'json').glob('*.json'):
        result = json.loads(path.read_text())['results'][0]
        timings[path.stem] = (result['median'], len(result['times']))
    micro = None
    if (folder / 'micro.json').exists():
        micro = json.loads((folder / 'micro.json').read_text())
    return env, states, solutions, timings, micro


def ms(seconds):
    value = seconds * 1000
    if value < 10:
        return f'{value:.2f}'
    if value < 100:
        return f'{value:.1f}'
    return f'{value:,.0f}'


def ratio(a, b):
    r = a / b
    if r < 10:
        return f'{r:.2f}x'
    if r < 100:
        return f'{r:.1f}x'
    return f'{r:,.0f}x'


def main_table(env, states, solutions, timings):
    head = ['puzzle', 'solutions', 'KALO ms', 'limit ms', 'KALO/limit']
    for _, title in PEERS:
        head += [f'{title} ms', 'peer/KALO']
    rows = [head, ['---'] * 2 + ['---:'] * (len(head) - 2)]
    for name, text in PUZZLES:
        kalo, kalo_runs = timings[f'kalo--{name}']
        row = [f'`{text}`', f'{solutions.get(name, "?"):,}', f'{ms(kalo)} ({kalo_runs})']
        limit_name = LIMIT_OF.get(name)
        if limit_name:
            limit, _ = timings[f'limit--{limit_name}']
            row += [f'{ms(limit)} ({limit_name})', ratio(kalo, limit)]
        else:
            row += ['', '']
        for peer, _ in PEERS:
            state = states.get((peer, name), 'none')
            if state == 'ok':
                t, n = timings[f'{peer}--{name}']
                row += [f'{ms(t)} ({n})', ratio(t, kalo)]
            elif state == 'over':
                limit_s = float(env['peer_limit'])
                row += [f'> {limit_s:,.0f} s', f'> {ratio(limit_s, kalo)}']
            else:
                row += ['not stated', '']
        rows.append(row)
    return '\n'.join('| ' + ' | '.join(r) + ' |' for r in rows)


def limit_table(timings):
    rows = ['| program | what it does | ms | per node |', '|---|---|---:|---:|']
    for name, what in LIMITS:
        t, n = timings[f'limit--{name}']
        rows.append(f'| `bench/limit/{name}.cc` | {what} | {ms(t)} ({n}) | '
                    f'{t * 1e9 / 9864101:.2f} ns |')
    return '\n'.join(rows)


def targets(states, timings):
    def t(label):
        return timings[label][0]

    lines = []
    for name, limit_name in LIMIT_OF.items():
        text = dict(PUZZLES)[name]
        lines.append(f'- `{text}`: KALO/{limit_name} = '
                     f'{ratio(t(f"kalo--{name}"), t(f"limit--{limit_name}"))} (at most 1.50x)')
    extra = (t('startup--kalo') - t('startup--true')) * 1000
    lines.append(f'- Start-up, `P>5` against `true`: {extra:+.2f} ms '
                 f'({ms(t("startup--kalo"))} against {ms(t("startup--true"))}, medians of '
                 f'{timings["startup--kalo"][1]:,} runs each in alternated rounds; at most +0.25 ms)')
    for peer, title in PEERS:
        slower = []  # puzzles where the peer beat KALO
        for name, text in PUZZLES:
            if states.get((peer, name)) == 'ok' and t(f'{peer}--{name}') < t(f'kalo--{name}'):
                slower.append(f'`{text}` ({ratio(t(f"{peer}--{name}"), t(f"kalo--{name}"))})')
        verdict = 'KALO faster on every puzzle' if not slower else \
            'faster than KALO on ' + ', '.join(slower)
        lines.append(f'- {title}: {verdict}')
    return '\n'.join(lines)


def pair_table(micro, prefix, header, other_first):
    """Each search beside the same under `prefix`, and the other's time over
    the search's; the other's column comes first when other_first."""
    times = {b['name']: b for b in micro['benchmarks']}
    rows = [header, '|---|---:|---:|---:|']
    for b in micro['benchmarks']:
        if not b['name'].startswith('search/'):
            continue
        name = b['name'].split('/', 1)[1]
        other = times.get(prefix + name)
        if other is None:
            continue
        unit = b.get('time_unit', 'ns')
        cells = [other, b] if other_first else [b, other]
        rows.append(f'| {name} | {cells[0]["real_time"]:.3g} {unit} | {cells[1]["real_time"]:.3g} {unit} | '
                    f'{other["real_time"] / b["real_time"]:.2f}x |')
    return '\n'.join(rows)


def rules_table(micro):
    """The searches with the look-ahead's equation rules against its bounds alone."""
    return pair_table(micro, 'search_bounds_only/',
                      '| search | bounds only | with the equation rules | bounds only / with |', True)


def api_table(micro):
    """The searches through the C interface against the same through run."""
    return pair_table(micro, 'api/', '| search | through run | through kalo.h | kalo.h / run |', False)


def library_section(folder):
    """unique.sh's figures (bench/api), when the run made them."""
    path = folder / 'unique.txt'
    if not path.exists():
        return ''
    lines = path.read_text().strip().splitlines()
    out = ['## The library\n',
           'Generated two-word sums (`bench/api/sums.py`) checked for a unique solution on one '
           'core: `examples/api/unique.c` in one process through libkalo, against one run of the '
           'program for each (`bench/api/unique.sh`, wall time, both answers compared line by '
           'line):\n']
    out += [f'- {line}' for line in lines]
    return '\n'.join(out) + '\n'


def micro_table(micro):
    rows = ['| benchmark | time | per node |', '|---|---:|---:|']
    for b in micro['benchmarks']:
        if b['name'].startswith('search_bounds_only/') or b['name'].startswith('api/'):
            continue  # in the tables of the equation rules and of the interface
        unit = b.get('time_unit', 'ns')
        per_node = ''
        if 'per_node' in b:
            per_node = f'{b["per_node"] * 1e9:.2f} ns'
        rows.append(f'| {b["name"]} | {b["real_time"]:.3g} {unit} | {per_node} |')
    return '\n'.join(rows)


THREAD_PUZZLES = [
    ('ninety_nine', '99 lines `ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ=ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ`, '
                    'then `ABCDEFGHIJ*0+ABCDEFGHIJ/ABCDEFGHIJ<1`'),
]


def puzzle_text(name):
    if name == 'startup':
        return 'start-up: `P>5`'
    for n, text in THREAD_PUZZLES:
        if n == name:
            return text
    return '`' + ' '.join((PUZZLE_DIR / f'{name}.txt').read_text().split()) + '`'


def threads_section(env, timings):
    """The parallel walk against one thread, or None when it was not timed."""
    if 'threads--ninety_nine--null--1' not in timings:
        return None
    cores = env['cores']

    def t(label):
        return timings[label][0]

    def cell(label):
        value, n = timings[label]
        return f'{ms(value)} ({n})'

    names = ['ninety_nine'] + [n for n, _ in PUZZLES] + ['startup']
    if not PUZZLES:
        names = sorted({k.split('--')[1] for k in timings if k.startswith('threads--')},
                       key=lambda n: (n != 'ninety_nine', n == 'startup', n))
    rows = [f'| puzzle | standard output | 1 thread ms | {cores} threads ms | speed-up |',
            '|---|---|---:|---:|---:|']
    for name in names:
        for where in ('null', 'file'):
            one = f'threads--{name}--{where}--1'
            if one not in timings:
                continue
            every = f'threads--{name}--{where}--all'
            rows.append(f'| {puzzle_text(name)} | {"/dev/null" if where == "null" else "a file"} | '
                        f'{cell(one)} | {cell(every)} | {ratio(t(one), t(every))} |')
    scale = ['| threads | the 99-line puzzle ms | speed-up | `ABCDEFGHIJ=ABCDEFGHIJ` ms | speed-up |',
             '|---:|' + '---:|---:|' * 2]
    for threads in ['1', '2', '4', '8', 'all']:
        row = [cores if threads == 'all' else threads]
        for name in ('ninety_nine', 'identity_ten'):
            label = {'1': f'threads--{name}--null--1',
                     'all': f'threads--{name}--null--all'}.get(threads, f'scaling--{name}--{threads}')
            if label not in timings:
                row += ['', '']
                continue
            row += [cell(label), ratio(t(f'threads--{name}--null--1'), t(label))]
        if row[1] or row[3]:
            scale.append('| ' + ' | '.join(row) + ' |')

    def speedup(name, where='null'):
        return t(f'threads--{name}--{where}--1') / t(f'threads--{name}--{where}--all')

    others = [n for n in names if n not in ('ninety_nine', 'identity_ten', 'ten_digits_negative')]
    worst = min(others, key=lambda n: speedup(n))
    targets = [
        f'- The ninety-nine-line puzzle: {speedup("ninety_nine"):.1f}x on {cores} threads '
        f'(at least 0.7 x {cores} = {0.7 * int(cores):.1f}x)',
        f'- `ABCDEFGHIJ=ABCDEFGHIJ`: {speedup("identity_ten"):.1f}x to /dev/null, '
        f'{speedup("identity_ten", "file"):.1f}x to a file; `ABCDEFGHIJ<0`: '
        f'{speedup("ten_digits_negative"):.1f}x to /dev/null, '
        f'{speedup("ten_digits_negative", "file"):.1f}x to a file (at least 4x to /dev/null)',
        f'- Every other puzzle and start-up: from {speedup(worst):.2f}x ({puzzle_text(worst)}) '
        f'to {max(speedup(n) for n in others):.2f}x (within noise of 1.00x)',
    ]
    out = ['## Every core\n',
           f'KALO {env.get("kalo", "?")} on all {cores} threads (the default: as many as the CPUs the '
           f'process may run on) against `KALO_THREADS=1`, run on {env["date"]}; whole-process medians from hyperfine in milliseconds, with '
           f'the number of runs in parentheses; standard input /dev/null. Load '
           f'{env["load"]} at the start of the run, {env.get("threads_load_end", "?")} at the end '
           f'of this section. Before anything was timed, every puzzle gave the same bytes on both '
           f'streams on one thread and on {cores}.\n',
           '\n'.join(rows) + '\n',
           'How the speed-up grows with the thread count (standard output to /dev/null):\n',
           '\n'.join(scale) + '\n',
           '\n'.join(targets) + '\n']
    return '\n'.join(out)


def splice_threads(folder, results_md):
    """The existing results file with its parallel section replaced."""
    env, _, _, timings, _ = load(folder)
    section = threads_section(env, timings)
    old = Path(results_md).read_text() if Path(results_md).exists() else '# Benchmark results\n'
    lines = old.split('\n')
    start = next((i for i, line in enumerate(lines) if line == '## Every core'), None)
    if start is None:  # before the models, where a whole run puts it
        start = next((i for i, line in enumerate(lines) if line == '## Models'), len(lines))
        end = start
    else:
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith('## ')),
                   len(lines))
    print('\n'.join(lines[:start] + section.rstrip('\n').split('\n') + [''] + lines[end:]),
          end='')


SCALING_HEAD = '## Input scaling'


def scaling_section(folder, env):
    """The input-scaling section from scaling.tsv, or None without one."""
    path = folder / 'scaling.tsv'
    if not path.exists():
        return None
    rows = [line.split('\t') for line in path.read_text().splitlines() if line]
    baseline = env.get('baseline')
    head = ['input', 'MB', 'runs', 'seconds', 'MB/s', 'peak MB', 'peak per input byte']
    if baseline:
        head += [f'{baseline}: seconds', 'MB/s', 'peak per input byte', 'speed', 'memory']
    table = [head, ['---'] + ['---:'] * (len(head) - 1)]
    for r in rows:
        name, size, runs = r[0], int(r[2]), r[3]
        seconds, peak = float(r[4]), int(r[5])
        mb = size / (1 << 20)
        row = [name, f'{mb:,.1f}', runs, f'{seconds:.3f}', f'{mb / seconds:,.0f}',
               f'{peak / (1 << 20):,.0f}', f'{peak / size:.1f}']
        if baseline and len(r) >= 8:
            b_seconds, b_peak = float(r[6]), int(r[7])
            row += [f'{b_seconds:.3f}', f'{mb / b_seconds:,.0f}', f'{b_peak / size:.1f}',
                    ratio(b_seconds, seconds), ratio(b_peak, peak)]
        table.append(row)
    out = [SCALING_HEAD + '\n']
    out.append(f'KALO {env["kalo"]} on generated puzzles (`bench/scaling/inputs.py`), '
               f'{env["date"]}, load {env["load"]} at the start: the median of the runs, '
               'banner to closing line, with the error stream (the echo) and standard output '
               'written to files; the peak is the largest resident set of any run (GNU time). '
               'Every run was checked byte for byte on both streams. Each puzzle but the last '
               'is one large condition that holds, followed by ten pins (A=1 ... J=0), so the '
               'walk is short and the report prints the whole condition in digits; the last is '
               '100 sums of 1 MB over three letters, with no solution.')
    if baseline:
        out.append(f' The columns after the first seven are the same runs of KALO {baseline}, '
                   'made in turn with this one; speed and memory are its time and peak over '
                   'this one\'s (above 1: this one is faster or smaller).')
    out.append('\n\n')
    out.append('\n'.join('| ' + ' | '.join(x) + ' |' for x in table) + '\n')
    return ''.join(out)


def read_env(folder):
    env = {}
    for line in (folder / 'env.tsv').read_text().splitlines():
        key, _, value = line.partition('\t')
        env[key] = value
    return env


def splice(results_md, head, section, before):
    """Puts `section` in place of the one under `head` in the results file,
    or where it has none before the first of the headings `before` that it
    has (at its end without any)."""
    text = results_md.read_text() if results_md.exists() else '# Benchmark results\n\n'
    start = text.find(head + '\n')
    if start < 0:
        found = [text.find(b + '\n') for b in before]
        start = next((f for f in found if f >= 0), len(text))
        end = start
    else:
        end = text.find('\n## ', start + 1)
        end = len(text) if end < 0 else end + 1
    results_md.write_text(text[:start] + section + '\n' + text[end:])


def splice_scaling(folder, results_md):
    env = read_env(folder)
    splice(results_md, SCALING_HEAD, scaling_section(folder, env), ['## Environment'])


FIELD_HEAD = '## The field collection'
FIELD_KINDS = [
    ('all', 'every puzzle'),
    ('sums', 'every sum'),
    ('two', 'two addends'),
    ('few', '3 to 9 addends'),
    ('many', '10 to 29 addends'),
    ('crowd', '30 to 49 addends'),
    ('long', 'long words (10 to 20 letters)'),
    ('pair_long', 'pairs: the long-word sum'),
    ('pair_short', 'pairs: the same shape, short words'),
    ('product', 'products'),
    ('longmul', 'long multiplications'),
]


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def field_times(folder):
    """{build: {id: seconds}} in process (the median of the rounds) and one
    process per puzzle (the median of the rounds)."""
    rounds = {'base': [], 'head': []}
    for path in sorted((folder / 'field').glob('inprocess-*-*.tsv')):
        build = path.stem.split('-')[1]
        rounds[build].append({f[0]: int(f[2]) / 1e9 for f in
                              (line.split('\t') for line in path.read_text().splitlines())})
    inprocess = {b: {i: median([r[i] for r in rs]) for i in rs[0]} for b, rs in rounds.items()}
    process_rounds = []
    for path in sorted((folder / 'field').glob('process-*.tsv')):
        process_rounds.append([line.split('\t') for line in path.read_text().splitlines()])
    process = {'base': {}, 'head': {}}
    for rows in zip(*process_rounds):
        ident = rows[0][0]
        process['base'][ident] = median([int(r[2]) / 1e9 for r in rows])
        process['head'][ident] = median([int(r[4]) / 1e9 for r in rows])
    return inprocess, process


def field_table(puzzles, times, base):
    head = ['puzzles', 'count', f'{base} total s', 'this total s', f'{base}/this',
            f'{base} median ms', 'this median ms', f'{base} worst ms', 'this worst ms']
    table = [head, ['---', '---:'] + ['---:'] * (len(head) - 2)]
    for kind, label in FIELD_KINDS:
        ids = [i for i, p in puzzles.items()
               if kind == 'all' or p['kind'] == kind
               or (kind == 'sums' and p['kind'] not in ('product', 'longmul'))]
        if not ids:
            continue
        b = [times['base'][i] for i in ids]
        h = [times['head'][i] for i in ids]
        table.append([label, f'{len(ids):,}', f'{sum(b):,.2f}', f'{sum(h):,.2f}',
                      ratio(sum(b), sum(h)), f'{median(b) * 1e3:.3f}', f'{median(h) * 1e3:.3f}',
                      ms(max(b)), ms(max(h))])
    return '\n'.join('| ' + ' | '.join(x) + ' |' for x in table) + '\n'


def pair_lines(puzzles, inprocess, base):
    pairs = {}
    for i, p in puzzles.items():
        if p['pair'] != '-':
            pairs.setdefault(p['pair'], {})[p['kind']] = i
    pairs = [v for v in pairs.values() if len(v) == 2]
    if not pairs:
        return ''
    out = [f'The {len(pairs):,} pairs, in process: the long-word sum\'s time over that of the '
           'sum of the same shape (as many addends, words on the right and letters) whose '
           'words are too short to wrap:\n']
    table = [['build', 'median of the ratios', 'long slower than twice the short',
              'long total / short total'], ['---', '---:', '---:', '---:']]
    for build, label in (('base', base), ('head', 'this')):
        t = inprocess[build]
        ratios = [t[v['pair_long']] / t[v['pair_short']] for v in pairs]
        slow = sum(r > 2 for r in ratios)
        total = sum(t[v['pair_long']] for v in pairs) / sum(t[v['pair_short']] for v in pairs)
        table.append([label, f'{median(ratios):.2f}', f'{slow:,} of {len(pairs):,}', f'{total:.2f}'])
    out.append('\n'.join('| ' + ' | '.join(x) + ' |' for x in table) + '\n')
    return '\n'.join(out)


def instruction_lines(folder, base):
    """The callgrind counts of instructions.tsv, or nothing without one."""
    path = folder / 'field' / 'instructions.tsv'
    if not path.exists() or not path.read_text().strip():
        return ''
    counts, sizes = {}, {}
    for line in path.read_text().splitlines():
        sample, build, puzzles, ir = line.split('\t')
        counts[sample, build] = int(ir)
        sizes[sample] = int(puzzles)
    labels = [('first', 'the first puzzles'), ('long', 'the long-word sums of the first 20 pairs'),
              ('short', 'their short-word twins')]
    table = [['sample', 'puzzles', f'{base} instructions', 'this instructions', f'{base}/this'],
             ['---', '---:', '---:', '---:', '---:']]
    for sample, label in labels:
        b, h = counts[sample, 'base'], counts[sample, 'head']
        table.append([label, str(sizes[sample]), f'{b:,}', f'{h:,}', ratio(b, h)])
    out = ['Instructions inside `kalo_solve` in process, counted by callgrind (which the '
           'machine\'s load leaves alone), on samples of the collection:\n']
    out.append('\n'.join('| ' + ' | '.join(x) + ' |' for x in table) + '\n')
    out.append(f'The long-word sums over their twins: {base} '
               f'{counts["long", "base"] / counts["short", "base"]:,.1f}x, this '
               f'{counts["long", "head"] / counts["short", "head"]:,.1f}x.\n')
    return '\n'.join(out)


def field_section(folder, env):
    """The field collection's section from field/, or None without one."""
    if not (folder / 'field' / 'puzzles.tsv').exists():
        return None
    puzzles = {}
    for line in (folder / 'field' / 'puzzles.tsv').read_text().splitlines():
        f = line.split('\t')
        puzzles[f[0]] = {'kind': f[1], 'pair': f[2], 'wrap32': f[3], 'text': f[5]}
    inprocess, process = field_times(folder)
    base = env['field_base']
    wrapping = sum(p['wrap32'] != '-' for p in puzzles.values())
    coincidences = sum(p['wrap32'] not in ('-', '1') for p in puzzles.values())
    out = [FIELD_HEAD + '\n']
    out.append(f'KALO {env["kalo"]} ("this") against {base} (built in a folder of its own), on '
               f'{len(puzzles):,} puzzles generated like the public collection that the field '
               f'tests its solvers on (`bench/field/generate.py`, SHA-256 '
               f'`{env["field_digest"][:16]}...`), run on {env["date"]}, load {env["load"]} at '
               f'the start and {env["field_load_end"]} at the end. Before anything was timed, '
               'every answer of both builds was checked against the collection\'s own exact '
               'solver (`bench/field/exact.py`): the one solution where no value can wrap; where '
               f'one may ({wrapping:,} puzzles), the count of solutions in 32 bits, each of them '
               'true in 32 bits and the exact one among them '
               f'({coincidences:,} have more than one in 32 bits).\n')
    out.append(f'In process: one `kalo_run` of each build solves every puzzle in turn on one '
               'thread, its reports to a callback that drops them (`bench/field/driver.c`), on '
               f'one core; {env["field_runs"]} rounds with the builds in turn, a puzzle\'s time '
               'the median of its rounds. The total is the sum of the puzzles\' times. '
               f'{base}/this above 1: this build is faster.\n')
    out.append(field_table(puzzles, inprocess, base))
    out.append(pair_lines(puzzles, inprocess, base))
    out.append(instruction_lines(folder, base))
    out.append('One process per puzzle: the program with `KALO_THREADS=1` on the puzzle\'s file, '
               'standard input, output and error on /dev/null, from its start to its end; the two '
               f'builds in turn on each puzzle (`bench/field/each.c`), {env["field_process_runs"]} '
               'round(s), on one core.\n')
    out.append(field_table(puzzles, process, base))
    slowest = sorted(puzzles, key=lambda i: -inprocess['head'][i])[:10]
    table = [['puzzle', 'kind', 'this ms', f'{base} ms', 'this, a process, ms', 'text'],
             ['---', '---', '---:', '---:', '---:', '---']]
    for i in slowest:
        text = puzzles[i]['text']
        if len(text) > 120:
            text = text[:117] + '...'
        table.append([i, puzzles[i]['kind'], ms(inprocess['head'][i]), ms(inprocess['base'][i]),
                      ms(process['head'][i]), f'`{text}`'])
    out.append('The 10 slowest puzzles of this build in process:\n')
    out.append('\n'.join('| ' + ' | '.join(x) + ' |' for x in table) + '\n')
    return '\n'.join(out)


def splice_field(folder, results_md):
    env = read_env(folder)
    # before the input-scaling table, where a whole run puts it
    splice(results_md, FIELD_HEAD, field_section(folder, env), [SCALING_HEAD, '## Environment'])


def main():
    if sys.argv[1] == '--threads':
        splice_threads(Path(sys.argv[2]), sys.argv[3])
        return
    if sys.argv[1] == '--splice-scaling':
        splice_scaling(Path(sys.argv[2]), Path(sys.argv[3]))
        return
    if sys.argv[1] == '--splice':  # --splice RESULTS_MD HEAD BEFORE SECTION_FILE
        splice(Path(sys.argv[2]), sys.argv[3], Path(sys.argv[5]).read_text(), [sys.argv[4]])
        return
    if sys.argv[1] == '--splice-field':
        splice_field(Path(sys.argv[2]), Path(sys.argv[3]))
        return
    folder = Path(sys.argv[1])
    env, states, solutions, timings, micro = load(folder)
    over = sorted({name for (peer, name), s in states.items() if s == 'over'})
    out = []
    out.append('# Benchmark results\n')
    out.append(f'Run by `make bench` on {env["date"]}: {env["cores"]} cores ({env["cpu"]}), '
               f'{env["memory"]} of memory, {env["kernel"]}, load {env["load"]} at the start; '
               f'KALO {env["kalo"]} built by {env["compiler"]} (Release), '
               f'the limit programs with -O2.\n')
    out.append('Whole-process medians from hyperfine, in milliseconds, with the number of runs '
               'in parentheses; standard output to /dev/null, standard input /dev/null. '
               'Every program prints every solution (the peers in their print mode). '
               'Before anything was timed, every peer found as many solutions as KALO in its '
               'counting mode and printed that many in its print mode; the limit programs '
               'wrote exactly the bytes KALO writes. peer/KALO above 1 means KALO is faster.\n')
    out.append(main_table(env, states, solutions, timings) + '\n')
    if over:
        out.append(f'"> {float(env["peer_limit"]):,.0f} s": the peer was stopped at the '
                   f'per-run limit (BENCH_PEER_LIMIT={env["peer_limit"]}) and neither checked '
                   'nor timed on that puzzle.\n')
    out.append('## Targets\n')
    out.append(targets(states, timings) + '\n')
    section = threads_section(env, timings)
    if section:
        out.append(section)
    out.append('## Models\n')
    out.append('Every peer states every puzzle, with leading zeros allowed and the letters all '
               'different; KALO reads its arithmetic as 32-bit two\'s complement, so each model '
               'gets the same solutions that way:\n')
    out.append('- MiniZinc (`bench/peers/minizinc/*.mzn`, `minizinc --solver gecode -a`), '
               'SWI-Prolog (`bench/peers/clpfd.pl`, `label/1`) and GNU Prolog '
               '(`bench/peers/fd.pl`, compiled with gplc, `fd_labeling/1`) state a ten-digit '
               'word through its two five-digit halves H and L: Gecode\'s and GNU Prolog\'s '
               'integers stop short of ten digits, and SWI-Prolog\'s bignums make labeling '
               'crawl. ABCDEFGHIJ<0 becomes "H*100000+L lies in 2^31..2^32-1 or in '
               '3*2^31..2^33-1" (the two ranges where the 32-bit reading is negative), and '
               'ABCDEFGHIJ=ABCDEFGHIJ becomes the equality of both halves.')
    out.append('- GNU Prolog takes TWO*TWO through a variable for TWO (its solver can lose '
               'solutions of a product of sums) and states the division puzzle with the '
               'divisor D rem E required to be positive, as a division by zero is no solution.')
    out.append('- The Python peer (`bench/peers/brute.py`) tests every '
               '`itertools.permutations` assignment with the same arithmetic as KALO, '
               'wrapping the ten-digit word to 32 bits.\n')
    out.append('## The limit\n')
    out.append('The same depth-first walk as KALO\'s search, with the same two rotations of ten '
               'digit slots, as minimal C++ programs; "per node" is the time over 9,864,101 '
               'nodes.\n')
    out.append(limit_table(timings) + '\n')
    if micro:
        out.append('## In process (Google Benchmark, `bench/micro/micro.cc`)\n')
        out.append('`search/*`: one whole run through `run`; `walk_per_node`: '
                   '`ABCDEFGHIJ=1`, which holds nowhere and mentions all ten letters, over '
                   '9,864,101 nodes; `eval/*`: one evaluation of a condition under one of 256 '
                   'fixed assignments, by the tree walk (`eval_expr`) and by the compiled '
                   'program (`eval_compiled`), each including the `eval/assign_only` cost of '
                   'putting the assignment in place.\n')
        out.append(micro_table(micro) + '\n')
        out.append('The look-ahead\'s rules for equations (their columns, the letters they pin '
                   'and the digits they leave for the next letter) against its bounds alone, '
                   'side by side in the same run:\n')
        out.append(rules_table(micro) + '\n')
        out.append('The same searches through the C interface (`kalo.h`, one handle kept from '
                   'solve to solve, standard output into a string), side by side in the same run:\n')
        out.append(api_table(micro) + '\n')
    library = library_section(folder)
    if library:
        out.append(library)
    field_part = field_section(folder, env)
    if field_part:
        out.append(field_part)
    scaling = scaling_section(folder, env)
    if scaling:
        out.append(scaling)
    out.append('## Environment\n')
    for key in ('minizinc', 'swi', 'gprolog', 'python', 'hyperfine', 'benchmark'):
        out.append(f'- {key}: {env[key]}')
    out.append(f'- settings: BENCH_PEER_LIMIT={env["peer_limit"]} BENCH_BUDGET={env["budget"]} '
               f'BENCH_RUNS={env["runs"]} BENCH_MAX_RUNS={env.get("max_runs", "?")}')
    out.append('')
    print('\n'.join(out))


if __name__ == '__main__':
    main()
