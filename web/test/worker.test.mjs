// The page's worker (worker.js, as the page's build puts it together) in
// node, over the engine's own imports (engine_imports.js) and a stand-in
// for the engine: a scripted walk that writes, looks at the worker and
// sleeps as the wasm does, on a clock that the test moves.  So the
// moments that a browser makes rare come every time: a Stop while the
// engine loads or while the walk sleeps, a stream of exactly 4 MiB.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { bundle, from_engine } from '../build.mjs';
import { texts } from './reports.mjs';

const src = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');
const worker_text = bundle(['worker.js']);
const imports_text = readFileSync(join(src, 'engine_imports.js'), 'utf8');
const utf8 = (text) => new TextEncoder().encode(text);

// The bit of the worker's answer to a look that stops the walk, as
// engine.cc reads it.
const { ask_stop } = from_engine();
const shown_limit = 4 << 20;  // characters of a stream that reach the page

const banner = 'KALO 0.91\nParsing...\nA=A\nThinking...\n';

// Starts worker.js with a stand-in engine whose solve is `walk(engine,
// input, shown)`: engine.write(stream, text), engine.look() (the asks that
// the walk got at that look, after the sleep when the worker wanted one),
// engine.solution(number, letters, digits) that hands one out and
// engine.counted(number) that only counts it.  Each look
// moves the clock by look_ms.  The engine is ready when load() is called
// (at once unless `held`); at the walk's n-th sleep, at_sleep[n]() runs
// before the walk wakes up, as a message that was already waiting would.
function start_worker({ walk, held = false, look_ms = 25, at_sleep = {} }) {
  const harness = { messages: [], looks: [], sleeps: 0, waiting: [] };
  let now = 0;
  const heap = new Uint8Array(16 << 20);
  let heap_top = 8;
  const alloc = (n) => {
    if (heap_top + n > heap.length) heap_top = 8;  // a stand-in: old blocks are done with
    const at = heap_top;
    heap_top += n + 8;
    return at;
  };
  const asyncify = {
    State: { Normal: 0 },
    state: 0,
    handleSleep(start) {
      return { sleeping: new Promise((wake_up) => start(wake_up)) };
    },
  };

  let load;
  const loaded = new Promise((resolve) => { load = resolve; });
  harness.load = load;
  async function kalo_engine(module) {
    await loaded;
    let library;
    new Function('mergeInto', 'LibraryManager', 'Module', 'HEAPU8', 'Asyncify', imports_text)(
      (_, entries) => { library = entries; }, { library: {} }, module, heap, asyncify);
    let count = 0;
    const engine = {
      write(stream, text) {
        const bytes = typeof text === 'string' ? utf8(text) : text;
        const at = alloc(bytes.length);
        heap.set(bytes, at);
        library.web_write(stream, at, bytes.length);
      },
      async look() {
        now += look_ms;
        let asks = library.web_poll();
        if (typeof asks === 'object') asks = await asks.sleeping;
        harness.looks.push(asks);
        return asks;
      },
      counted(number) {
        count = number;
      },
      solution(number, letters, digits) {
        count = number;
        const at = alloc(letters.length * 2 + 2);
        heap.set(utf8(letters), at);
        heap.set(digits, at + letters.length + 1);
        library.web_solution(number, at, at + letters.length + 1, letters.length);
      },
    };
    return Object.assign(module, {
      HEAPU8: heap,
      _malloc: alloc,
      _free() {},
      _engine_solutions: () => count,
      async ccall(name, type, types, [at, n, shown]) {
        assert.equal(name, 'engine_solve');
        count = 0;
        return walk(engine, heap.slice(at, at + n), shown);
      },
    });
  }

  // The walk's sleeps go through the worker's channel: the test's message
  // for that sleep first, then the wake-up, each a task of its own.
  class test_channel {
    constructor() {
      this.port1 = { onmessage: null };
      this.port2 = {
        postMessage: () => {
          const n = harness.sleeps++;
          setImmediate(() => {
            at_sleep[n]?.();
            setImmediate(() => this.port1.onmessage({ data: 0 }));
          });
        },
      };
    }
  }

  const post = (m) => {
    harness.messages.push(m);
    if (m.status !== undefined) harness.waiting.shift()?.(m);
  };
  const performance = { now: () => now };
  harness.send = new Function(
    'postMessage', 'onmessage', 'kalo_engine', 'wasm_gzip_base64', 'performance', 'MessageChannel',
    `${worker_text}\nreturn (m) => onmessage({ data: m });`,
  )(post, null, kalo_engine, gzipSync(Buffer.alloc(0)).toString('base64'), performance, test_channel);
  // The end of the next solve: its status message.
  harness.ended = () => new Promise((resolve) => harness.waiting.push(resolve));
  harness.text = (stream) => harness.messages.filter((m) => m[stream] !== undefined).map((m) => m[stream]).join('');
  if (!held) load();
  return harness;
}

// A search of `looks` looks that ends at the first look asked to stop,
// as the abort does; else it runs to its end.
const search = (looks) => async (engine) => {
  engine.write(2, banner);
  for (let i = 0; i < looks; i++) {
    if ((await engine.look()) & ask_stop) {
      engine.write(2, '\nYes.\n');
      return 2;
    }
  }
  engine.write(1, texts.closing_found);
  return 0;
};

const solve = (harness, text = 'A=A\n') => {
  const ended = harness.ended();
  harness.send({ solve: utf8(text), solutions: 100 });
  return ended;
};

test('a Stop reaches the search at any moment, and only the search it was meant for', async () => {
  const table = [
    {
      name: 'puzzle and Stop posted while the engine loads: the search stops at its first look',
      held: true,
      run: async (w) => {
        const ended = solve(w);
        w.send({ stop: true });
        w.load();
        return ended;
      },
      stopped_at: 0,
    },
    {
      name: 'a puzzle posted while the engine loads is solved when it is ready',
      held: true,
      run: async (w) => {
        const ended = solve(w);
        w.load();
        return ended;
      },
      stopped_at: null,
    },
    {
      // 25 ms a look: the second look is the first at which the walk sleeps.
      name: 'Stop while the walk sleeps at a look: that look takes it',
      at_sleep: (w) => ({ 0: () => w.send({ stop: true }) }),
      run: (w) => solve(w),
      stopped_at: 1,
    },
    {
      name: 'Stop at a later sleep',
      at_sleep: (w) => ({ 2: () => w.send({ stop: true }) }),
      run: (w) => solve(w),
      stopped_at: 5,
    },
    {
      name: 'a Stop after a search has ended does not stop the next',
      run: async (w) => {
        await solve(w);
        w.send({ stop: true });
        w.looks.length = 0;
        w.messages.length = 0;
        return solve(w);
      },
      stopped_at: null,
    },
  ];
  for (const { name, held, at_sleep, run, stopped_at } of table) {
    const sleeps = {};
    const w = start_worker({ walk: search(12), held, at_sleep: sleeps });
    Object.assign(sleeps, at_sleep?.(w));
    const end = await run(w);
    const first_stop = w.looks.findIndex((asks) => asks & ask_stop);
    assert.equal(first_stop, stopped_at ?? -1, `${name}: the look that took the Stop (${w.looks})`);
    assert.equal(end.status, stopped_at === null ? 0 : 2, name);
    assert.equal(end.stopped, stopped_at !== null, name);
    assert.equal(w.text('err'), stopped_at === null ? banner : `${banner}\nYes.\n`, name);
  }
});

test('a stream is shown up to exactly 4 MiB, and the page is told only when more was left out', async () => {
  const table = [];
  for (const stream of ['out', 'err']) {
    for (const size of [shown_limit - 1, shown_limit, shown_limit + 1]) {
      table.push({ stream, pieces: [size] });
      table.push({ stream, pieces: [size - 5, 5] });              // the limit reached in the second write
      table.push({ stream, pieces: [shown_limit - 5, 4, size - shown_limit + 1] });
    }
  }
  for (const { stream, pieces } of table) {
    const name = `${stream} written in pieces of ${pieces}`;
    const total = pieces.reduce((a, b) => a + b, 0);
    const w = start_worker({
      walk: async (engine) => {
        for (const [i, n] of pieces.entries()) engine.write(stream === 'out' ? 1 : 2, 'abcdefgh'[i].repeat(n));
        return 0;
      },
    });
    await solve(w);
    const shown = w.text(stream);
    assert.equal(shown.length, Math.min(total, shown_limit), name);
    assert.ok(shown === pieces.map((n, i) => 'abcdefgh'[i].repeat(n)).join('').slice(0, shown_limit), name);
    const notices = w.messages.filter((m) => m.full !== undefined);
    assert.deepEqual(notices, total > shown_limit ? [{ full: stream }] : [], name);
  }
});

test('a character of two units at the limit is left out whole', async () => {
  const w = start_worker({ walk: async (engine) => { engine.write(1, `${'a'.repeat(shown_limit - 1)}😀b`); return 0; } });
  await solve(w);
  assert.equal(w.text('out'), 'a'.repeat(shown_limit - 1));
  assert.deepEqual(w.messages.filter((m) => m.full !== undefined), [{ full: 'out' }]);
});

test('the end of a solve gives the count of the engine, the solutions it handed out, and the error', async () => {
  const table = [
    {
      name: 'three solutions, two handed out, no report shown',
      walk: async (engine) => {
        engine.write(2, 'KALO 0.91\nParsing...\nAB=BA\nThinking...\n');
        engine.solution(1, 'AB', [1, 1]);
        engine.solution(2, 'AB', [2, 2]);
        engine.counted(3);
        return 0;
      },
      solutions: 3,
      posted: [{ number: 1, letters: 'AB', digits: [1, 1] }, { number: 2, letters: 'AB', digits: [2, 2] }],
      end: { status: 0, stopped: false, message: null, mark: null },
    },
    {
      name: 'an input error: its message and the bytes to mark',
      input: 'A+B=C;\n',
      walk: async (engine) => {
        engine.write(2, 'KALO 0.91\nParsing...\nA+B=C;\nError: illegal character.\n');
        return 1;
      },
      solutions: 0,
      posted: [],
      end: { status: 1, stopped: false, message: 'Error: illegal character.', mark: { start: 5, end: 6 } },
    },
    {
      name: 'a status 2 that no Stop asked for is no stop',
      walk: async (engine) => {
        engine.write(2, `${banner}\nMemory error: tree allocation.\n`);
        return 2;
      },
      solutions: 0,
      posted: [],
      end: { status: 2, stopped: false, message: 'Memory error: tree allocation.', mark: null },
    },
  ];
  for (const { name, input, walk, solutions, posted, end } of table) {
    const w = start_worker({ walk });
    const got = await solve(w, input);
    assert.equal(got.solutions, solutions, name);
    assert.deepEqual({ status: got.status, stopped: got.stopped, message: got.message, mark: got.mark }, end, name);
    const cards = w.messages.filter((m) => m.found !== undefined).flatMap((m) => m.found)
      .map((s) => ({ number: s.number, letters: new TextDecoder().decode(s.letters), digits: s.digits }));
    assert.deepEqual(cards, posted, name);
  }
});
