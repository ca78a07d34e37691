// The page's benchmark (make bench-web): in one headless Chromium, the cold
// load of the page to its first report, what it loads, and the suite's
// puzzles (bench/puzzles) in the page against z3-solver and clingo-wasm,
// each with the best model models.js can write.  Writes its section of
// bench/RESULTS.md ("## In the browser").
//
//   node bench/web/run.mjs SITE_DIR KALO_PROGRAM [--write]
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, totalmem } from 'node:os';
import { join, dirname, extname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { heading, read_reports } from '../../web/test/reports.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const bench = resolve(here, '..');
const [site, program] = process.argv.slice(2).map((p) => resolve(p));
const write = process.argv.includes('--write');
const limit_ms = Number(process.env.BENCH_PEER_LIMIT ?? 20) * 1000;
const chromium = process.env.KALO_CHROMIUM ??
  ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium'].find((p) => existsSync(p));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(2));

// The benchmark's files, its packages and the page, from 127.0.0.1 only;
// the page of z3, whose wasm runs threads, cross-origin isolated.
function start_server() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json' };
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.startsWith('/site/') ? join(site, path.slice(6)) : join(here, path === '/' ? 'peers.html' : path);
    if (!existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    // Isolated (COOP too) on asking only: clingo-wasm would take its
    // threaded build there, which its package does not hold.  z3's workers
    // need COEP on their scripts.
    const opener = request.url.endsWith('?isolated') ? { 'Cross-Origin-Opener-Policy': 'same-origin' } : {};
    response.writeHead(200, {
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cross-Origin-Resource-Policy': 'same-origin',
      ...opener,
    }).end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => {
    server.url = `http://127.0.0.1:${server.address().port}`;
    done(server);
  }));
}

// The page opened afresh (a new browser context: no cache) from a file:
// address; as soon as it is parsed it is asked to solve SEND+MORE=MONEY.
// The times, from the navigation's start: the engine ready, the first report.
async function cold_load(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument((first_heading) => {
    document.addEventListener('DOMContentLoaded', () => {
      const out = document.getElementById('stdout');
      new MutationObserver((_, observer) => {
        if (out.textContent.includes(first_heading)) {
          window.first_report = performance.now();
          observer.disconnect();
        }
      }).observe(out, { childList: true, subtree: true, characterData: true });
      new MutationObserver(() => { window.engine_ready ??= performance.now(); })
        .observe(document.body, { attributes: true, attributeFilter: ['data-engine'] });
      document.getElementById('puzzle').value = 'SEND+MORE=MONEY\n';
      document.getElementById('solve').click();
    });
  }, heading(1));
  await page.goto(url);
  await page.waitForFunction(() => window.first_report !== undefined);
  const times = await page.evaluate(() => [window.engine_ready, window.first_report]);
  await context.close();
  return times;
}

// One solve in the page, from the click to the status; the longest task
// on the page's thread meanwhile.
async function page_solve(page, text) {
  return page.evaluate(async (puzzle) => {
    const area = document.getElementById('puzzle');
    area.value = puzzle;
    area.dispatchEvent(new Event('input'));
    let longest = 0;
    const tasks = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
    });
    tasks.observe({ entryTypes: ['longtask'] });
    const t = performance.now();
    document.getElementById('solve').click();
    await window.status_given();
    const elapsed = performance.now() - t;
    tasks.disconnect();
    return { ms: elapsed, longest };
  }, text);
}

// A long search in the page: the longest time between two updates of the
// progress text over `watch_ms`, then the time from a click on Stop to
// the status; a search that ended within the watch is told as such (on a
// fast machine it may), with no Stop.
async function stop_and_progress(page, text, watch_ms) {
  return page.evaluate(async (puzzle, wait) => {
    const area = document.getElementById('puzzle');
    area.value = puzzle;
    area.dispatchEvent(new Event('input'));
    const progress = document.getElementById('progress');
    const status = document.getElementById('status');
    const updates = [];
    const watch = new MutationObserver(() => updates.push(performance.now()));
    watch.observe(progress, { childList: true, characterData: true, subtree: true });
    document.getElementById('solve').click();
    const started = performance.now();
    await new Promise((done) => setTimeout(done, wait));
    watch.disconnect();
    const gaps = updates.map((t, i) => t - (i === 0 ? started : updates[i - 1]));
    const watched = { longest_gap: Math.max(0, ...gaps), updates: updates.length };
    if (status.hasAttribute('data-status')) return { ended: true, status: status.dataset.status, ...watched };
    const t = performance.now();
    document.getElementById('stop').click();
    await window.status_given();
    return { stop_ms: performance.now() - t, status: status.dataset.status, ...watched };
  }, text, watch_ms);
}

// Runs until the median is steady enough: more runs for the quick ones.
async function timed(runs_for, one) {
  const first = await one();
  const results = [first];
  const runs = runs_for(first.ms);
  while (results.length < runs) results.push(await one());
  return results;
}
const runs_for = (first_ms) => (first_ms < 50 ? 21 : first_ms < 1000 ? 7 : first_ms < 5000 ? 3 : 1);

const browser = await puppeteer.launch({
  executablePath: chromium, headless: true, args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
  protocolTimeout: 10 * 60 * 1000,
});
const server = await start_server();
const load_start = loadavg();
const file_url = pathToFileURL(join(site, 'index.html')).href;

// ---- The page alone --------------------------------------------------------
const loads = [];
for (let i = 0; i < 11; i++) loads.push(await cold_load(browser, file_url));
const html = readFileSync(join(site, 'index.html'));
const check = await browser.newPage();
const requests = [];
check.on('request', (r) => requests.push(r.url()));
await check.goto(`${server.url}/site/index.html`);
await check.waitForSelector('body[data-engine="ready"]');
await check.close();

// ---- The puzzles ------------------------------------------------------------
const puzzles = readdirSync(join(bench, 'puzzles')).filter((f) => f.endsWith('.txt')).sort();
const page = await browser.newPage();
await page.goto(`${server.url}/site/index.html`);
await page.waitForSelector('body[data-engine="ready"]');
// Resolves once the run's status is set, and fails after a minute without
// one: the benchmark ends whatever happens.
await page.evaluate(() => {
  const status = document.getElementById('status');
  window.status_given = () => new Promise((done, fail) => {
    const give_up = setTimeout(() => {
      o.disconnect();
      fail(new Error('no status within a minute'));
    }, 60000);
    const o = new MutationObserver(() => {
      if (status.hasAttribute('data-status')) {
        o.disconnect();
        clearTimeout(give_up);
        done();
      }
    });
    o.observe(status, { attributes: true });
  });
});
const peer_pages = { z3: await browser.newPage(), clingo: await browser.newPage() };
await peer_pages.z3.goto(`${server.url}/?isolated`);
await peer_pages.z3.evaluate(() => z3_start());
await peer_pages.clingo.goto(`${server.url}/`);
await peer_pages.clingo.evaluate(() => clingo_start());

const rows = [];
for (const name of puzzles) {
  const text = readFileSync(join(bench, 'puzzles', name), 'utf8');
  const solutions = read_reports(execFileSync(program, [join(bench, 'puzzles', name)],
                                              { stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 30 }).toString('latin1')).reports.length;
  const kalo = await timed(runs_for, () => page_solve(page, text));
  const row = { name, text, solutions, kalo: median(kalo.map((r) => r.ms)), runs: kalo.length,
                longest: Math.max(...kalo.map((r) => r.longest)) };
  // z3: the model over 32-bit vectors, and the one over integers where
  // that means the same; the faster of the two is z3's.
  const int_fits = await peer_pages.z3.evaluate((t) => models.z3_int_fits(t), text);
  const peer_runs = { clingo: [`clingo_solve(${JSON.stringify(text)}, ${limit_ms})`],
                      z3: (int_fits ? ['bv', 'int'] : ['bv']).map((k) => `z3_solve(${JSON.stringify(text)}, ${limit_ms}, '${k}')`) };
  for (const peer of ['z3', 'clingo']) {
    let best = null;
    for (const call of peer_runs[peer]) {
      const results = await timed(runs_for, () => peer_pages[peer].evaluate(call));
      const done = results.filter((r) => r.count !== null);
      const cell = results[0].no_model ? { no_model: true }
        : done.length === 0 ? { over: true, error: results[0].error }
        : { ms: median(done.map((r) => r.ms)), runs: done.length, count: done[0].count, kind: results[0].kind };
      if (cell.count !== undefined && cell.count !== solutions) {
        throw new Error(`${peer} found ${cell.count} solutions of ${name}, KALO ${solutions}`);
      }
      if (best === null || (cell.ms !== undefined && (best.ms === undefined || cell.ms < best.ms))) best = cell;
    }
    row[peer] = best;
  }
  rows.push(row);
  console.log(name, JSON.stringify(row));
}
// ---- Stop and the progress -------------------------------------------------
const long_searches = [
  ['the 99-line puzzle of bench/threads (slow nodes: 99 conditions at each leaf)', readFileSync(join(bench, 'threads', 'ninety_nine.txt'), 'utf8')],
  ['20 of its lines and `ABCDEFGHIJ%9973=0` (351 reports now and then)',
   'ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ=ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ\n'.repeat(20) + 'ABCDEFGHIJ%9973=0\n'],
];
const stops = [];
for (const [label, text] of long_searches) {
  const runs = [];
  for (let i = 0; i < 5; i++) runs.push(await stop_and_progress(page, text, i === 0 ? 2000 : 300));
  stops.push({ label, runs });
  console.log(label, JSON.stringify(runs));
}
await browser.close();
server.close();

// ---- The section -----------------------------------------------------------
const version = execFileSync(chromium, ['--version']).toString().trim();
const peer_cell = (p, kalo) => (p.no_model ? 'no model | ' : p.over ? `> ${limit_ms / 1000} s | > ${ms(limit_ms / kalo)}x`
  : `${ms(p.ms)} (${p.runs})${p.kind ? ` ${p.kind}` : ''} | ${ms(p.ms / kalo)}x`);
const one_line = (t) => t.trim().split('\n').join(' ');
const lines = [
  '## In the browser',
  '',
  `Run by \`make bench-web\` on ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC: ${cpus().length} cores, ` +
  `${Math.round(totalmem() / 2 ** 30)} GiB, load ${load_start.map((x) => x.toFixed(2)).join(' ')} at the start; ` +
  `${version}, headless, one browser for everything.`,
  '',
  `- Cold load of the page from a file: address to the first report of SEND+MORE=MONEY (a new browser context each ` +
  `time, the puzzle and Solve given as soon as the page is parsed): median ${ms(median(loads.map((l) => l[1])))} ms of 11 ` +
  `(engine ready at ${ms(median(loads.map((l) => l[0])))} ms; slowest ${ms(Math.max(...loads.map((l) => l[1])))} ms).`,
  `- Everything the page loads: ${html.length} bytes, one file (\`index.html\`; ${gzipSync(html).length} bytes gzipped); ` +
  `its requests from an http: address: ${requests.filter((r) => !r.startsWith('blob:')).length} (the page), and its ` +
  'worker from a Blob.',
  ...stops.map(({ label, runs }) => {
    const stopped = runs.filter((r) => !r.ended);
    const ended = runs.length - stopped.length;
    return `- Stop during a long search, ${label}: from the click to the status ` +
      (stopped.length === 0 ? 'not measured' : `${stopped.map((r) => ms(r.stop_ms)).join(', ')} ms in ${stopped.length} runs ` +
                                               `(status ${stopped[0].status})`) +
      (ended > 0 ? `; ${ended} of ${runs.length} searches ended by themselves before the Stop` : '') +
      `; the progress text updated at most ${ms(Math.max(...runs.map((r) => r.longest_gap)))} ms apart ` +
      `(${runs[0].updates} updates in the first 2 s).`;
  }),
  '',
  'The suite\'s puzzles: medians in milliseconds, with the number of runs in parentheses, from the click on Solve to the ' +
  'status in the page (KALO: the whole run through the worker, the page drawing its streams), from the call to the last ' +
  'solution for the peers (started beforehand), every solution found. peer/KALO above 1 means KALO is faster. ' +
  'z3-solver: the z3 model of bench/web/models.js over 32-bit vectors (bv), and over integers (int) where that means the ' +
  'same (no value reaches 2^31, nothing divides), the faster of the two shown; every solution by blocking the ones ' +
  'before; clingo-wasm: its answer set program (a #sum per linear ' +
  'condition, the words\' values elsewhere). Every peer that finished found as many solutions as KALO.',
  '',
  '| puzzle | solutions | KALO in the page ms | longest task ms | z3-solver ms | peer/KALO | clingo-wasm ms | peer/KALO |',
  '| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |',
  ...rows.map((r) => `| \`${one_line(r.text)}\` | ${r.solutions.toLocaleString('en')} | ${ms(r.kalo)} (${r.runs}) | ` +
                     `${r.longest === 0 ? '< 50' : ms(r.longest)} | ${peer_cell(r.z3, r.kalo)} | ${peer_cell(r.clingo, r.kalo)} |`),
  '',
  `"> ${limit_ms / 1000} s": stopped at the limit (BENCH_PEER_LIMIT). "no model": clingo's integers are 32-bit, and ` +
  'KALO\'s 10-digit words wrap: no program of that size means the same.',
  '',
];
const section = lines.join('\n');
console.log(section);
if (write) {
  const results = join(bench, 'RESULTS.md');
  const old = readFileSync(results, 'utf8');
  const at = old.indexOf('## In the browser');
  const end = at < 0 ? -1 : old.indexOf('\n## ', at + 1);
  const updated = at < 0 ? `${old.trimEnd()}\n\n${section}` : old.slice(0, at) + section + (end < 0 ? '' : old.slice(end + 1));
  writeFileSync(results, updated);
}
