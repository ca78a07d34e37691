// The page in headless Chromium: every end-to-end case through it byte for
// byte, then what a user does (typing, the examples, Solve and Stop, the
// keyboard alone, a narrow screen, a shared address), the progress, the
// error mark, the column sums, the page from a file: and an http: address,
// and a screenshot for the README.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, mkdirSync, mkdtempSync, writeFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import {
  root, site, page_file_url, start_browser, open_page, start_server, element_bytes, solve, set_puzzle,
} from './browser.mjs';

const cases = join(root, 'tests', 'cases');
const program = process.env.KALO_PROGRAM ?? join(root, 'build', 'bin', 'kalo');  // the native program, for the Stop test

let browser;
before(async () => {
  browser = await start_browser();
});
after(async () => {
  await browser?.close();
});

const read_or = (path, otherwise) => (existsSync(path) ? readFileSync(path) : otherwise);

// How a case reaches the page: through the text area when its bytes are
// text the text area keeps as it is, else through the file button; a case
// that names an example file, through the examples menu.  null, with the
// reason, for a command line that is not one puzzle file.
function case_input(dir) {
  const puzzle = join(dir, 'puzzle');
  let path = puzzle;
  if (existsSync(join(dir, 'args'))) {
    const args = readFileSync(join(dir, 'args'), 'utf8').split('\n').filter((line) => line !== '');
    if (args.length !== 1) return { skip: `the command line has ${args.length} arguments` };
    const example = /^\{root\}\/examples\/([a-z_]+)\.txt$/.exec(args[0]);
    if (example !== null) return { example: example[1].replaceAll('_', ' ') };
    // The runner runs the program in the group's folder.
    path = resolve(dirname(dir), args[0].replaceAll('{root}', root).replaceAll('{dir}', dir).replaceAll('{puzzle}', puzzle));
    if (['--help', '--version'].includes(args[0]) || !existsSync(path) || !statSync(path).isFile()) {
      return { skip: `the argument ${args[0]} is not a puzzle file` };
    }
  }
  const bytes = readFileSync(path);
  const as_text = bytes.toString('utf8');
  if (Buffer.from(as_text, 'utf8').equals(bytes) && !bytes.includes(0x0d)) return { text: as_text };
  return { file: path };
}

function case_names() {
  const names = [];
  for (const group of readdirSync(cases).sort()) {
    for (const name of readdirSync(join(cases, group)).sort()) names.push(`${group}/${name}`);
  }
  return names;
}

test('every end-to-end case gives the same streams and status in the page', async (t) => {
  const page = await open_page(browser);
  for (const name of case_names()) {
    const dir = join(cases, name);
    const input = case_input(dir);
    await t.test(name, { skip: input.skip ?? false }, async () => {
      if (input.example !== undefined) {
        await page.select('#examples', input.example);
        assert.equal(await page.$eval('#puzzle', (e) => e.value),
                     readFileSync(join(root, 'examples', `${input.example.replaceAll(' ', '_')}.txt`), 'utf8'));
      } else if (input.text !== undefined) {
        await set_puzzle(page, input.text);
      } else {
        const chooser = await page.$('#open');
        await chooser.uploadFile(input.file);
        await page.waitForFunction(() => document.getElementById('puzzle').value !== '' ||
                                         document.getElementById('open').value === '');
      }
      const status = await solve(page);
      assert.equal(status, Number(read_or(join(dir, 'status'), '0').toString().trim()), 'status');
      assert.deepEqual(await element_bytes(page, '#stderr'), read_or(join(dir, 'stderr'), Buffer.alloc(0)), 'stderr');
      assert.deepEqual(await element_bytes(page, '#stdout'), read_or(join(dir, 'stdout'), Buffer.alloc(0)), 'stdout');
    });
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('typing a puzzle and pressing Solve lists its solutions and draws them on paper', async () => {
  const page = await open_page(browser);
  await page.click('#puzzle');
  await page.keyboard.type('SEND+MORE=MONEY\n');
  const status = await solve(page);
  assert.equal(status, 0);
  assert.deepEqual(await element_bytes(page, '#stdout'), readFileSync(join(cases, 'examples', 'send_more_money', 'stdout')));
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'Exit status 0');
  const drawn = await page.$$eval('#columns figure', (figures) =>
    figures.map((f) => [f.dataset.solution, f.querySelector('figcaption').textContent,
                        [...f.querySelectorAll('pre')].map((p) => p.textContent)]));
  assert.equal(drawn.length, 25);
  assert.deepEqual(drawn[0], ['1', 'Solution 1', ['   2817\n+  0368\n-------\n  03185']]);
  assert.deepEqual(drawn[24], ['25', 'Solution 25', ['   9567\n+  1085\n-------\n  10652']]);
  await page.close();
});

test('only the additions are drawn, and only the first hundred solutions', async () => {
  const page = await open_page(browser);
  await set_puzzle(page, 'A-B=C\n');
  await solve(page);
  assert.equal(await page.$$eval('#columns figure', (f) => f.length), 0);
  await set_puzzle(page, 'AB+CD=EF\n');
  await solve(page);
  assert.equal(await page.$$eval('#columns figure', (f) => f.length), 100);
  assert.equal(await page.$eval('#columns-note', (e) => e.hidden), false);
  await set_puzzle(page, 'SO+MANY+MORE+MEN=TESTS S>0 M>0 T>0\n');
  await solve(page);
  assert.equal(await page.$eval('#columns-note', (e) => e.hidden), true);
  const first = await page.$eval('#columns figure pre', (e) => e.textContent);
  assert.match(first, /^ {5}\d{2}\n\+ {2}\d{4}\n\+ {2}\d{4}\n\+ {3}\d{3}\n-{7}\n {2}\d{5}$/);
  await page.close();
});

// A search of some seconds whose reports come now and then: twenty slow
// conditions tested at the leaves, and 351 solutions.
const slow_puzzle =
  'ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ=ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ\n'.repeat(20) + 'ABCDEFGHIJ%9973=0\n';

test('during a long search the progress is shown and Stop ends it, keeping every report shown', async () => {
  const page = await open_page(browser);
  await set_puzzle(page, slow_puzzle);
  await page.click('#solve');
  assert.equal(await page.$eval('#status', (e) => e.hasAttribute('data-status')), false);
  assert.equal(await page.$eval('#stop', (e) => e.disabled), false);
  const progress_text = () => page.$eval('#progress', (e) => e.textContent);
  await page.waitForFunction(() => /^Progress: \d{10}\/9876543210$/.test(document.getElementById('progress').textContent));
  const first = await progress_text();
  await page.waitForFunction((seen) => document.getElementById('progress').textContent !== seen, {}, first);
  assert.match(await progress_text(), /^Progress: \d{10}\/9876543210$/);
  await page.waitForFunction(() => document.getElementById('stdout').textContent.includes('Solution 3:'));
  await page.click('#stop');
  await page.waitForSelector('#status[data-status]');
  assert.equal(await page.$eval('#status', (e) => e.dataset.status), '2');
  const err = (await element_bytes(page, '#stderr')).toString();
  assert.ok(err.endsWith(`${slow_puzzle}Thinking...\n\nYes.\n`), err.slice(-40));
  // What was shown is the program's own output up to a report's end.
  const out = await element_bytes(page, '#stdout');
  const file = join(mkdtempSync(join(tmpdir(), 'kalo-web-')), 'slow.txt');
  writeFileSync(file, slow_puzzle);
  const whole = execFileSync(program, [file], { stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 26 });
  rmSync(dirname(file), { recursive: true });
  assert.ok(out.length > 0 && out.length < whole.length, `${out.length} bytes of ${whole.length}`);
  assert.deepEqual(out, whole.subarray(0, out.length));
  assert.ok(out.toString().endsWith('\n\n'), 'the last report is whole');
  assert.equal(await page.$eval('#stop', (e) => e.disabled), true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an input error marks the failing bytes in the text area', async () => {
  const page = await open_page(browser);
  const table = [
    // puzzle, status, marked text, its start in UTF-16 units
    ['P Q=R\n', 2, 'Q', 2],
    ['ABCDE+FGHIJ=JKL=)\n', 1, 'JKL', 12],
    ['ÄÖ+1=,\n', 1, ',', 5],
    ['P=Q+\n', 2, ' ', 5],  // at the end of the text: a gap there
  ];
  for (const [text, status, marked, start] of table) {
    await set_puzzle(page, text);
    assert.equal(await solve(page), status, text);
    const mark = await page.$eval('#puzzle', (e) => ({
      start: Number(e.dataset.markStart), end: Number(e.dataset.markEnd),
      selection: [e.selectionStart, e.selectionEnd], invalid: e.getAttribute('aria-invalid'),
      shown: document.querySelector('#marks mark').textContent,
      focused: document.activeElement === e,
    }));
    assert.equal(mark.start, start, text);
    assert.equal(mark.shown, marked, text);
    assert.deepEqual(mark.selection, [mark.start, mark.end], text);
    assert.equal(mark.invalid, 'true', text);
    assert.equal(mark.focused, true, text);
  }
  // A change to the text takes the mark away; a run that ends well leaves none.
  await page.type('#puzzle', 'R');
  assert.equal(await page.$eval('#marks', (e) => e.children.length), 0);
  await set_puzzle(page, 'A+B=C\n');
  await solve(page);
  assert.equal(await page.$eval('#puzzle', (e) => e.hasAttribute('aria-invalid')), false);
  await page.close();
});

test('the examples menu holds every example and fills the text area', async () => {
  const page = await open_page(browser);
  const files = readdirSync(join(root, 'examples')).filter((f) => f.endsWith('.txt')).sort();
  const options = await page.$$eval('#examples option', (o) => o.map((e) => e.value).filter((v) => v !== ''));
  assert.deepEqual(options, files.map((f) => f.slice(0, -4).replaceAll('_', ' ')));
  await page.select('#examples', 'two two four');
  assert.equal(await page.$eval('#puzzle', (e) => e.value), readFileSync(join(root, 'examples', 'two_two_four.txt'), 'utf8'));
  await page.close();
});

test('the address holds the puzzle, and opening it fills the text area', async () => {
  const page = await open_page(browser);
  const puzzle = 'TWO+TWO=FOUR\nT>0 F>0 # ÄÖ%\n';
  await page.click('#puzzle');
  await page.keyboard.type(puzzle);
  const address = page.url();
  assert.equal(new URL(address).hash, `#puzzle=${encodeURIComponent(puzzle)}`);
  assert.equal(await page.$eval('#share', (e) => e.href), address);
  const other = await browser.newPage();
  await other.goto(address);
  await other.waitForSelector('body[data-engine="ready"]');
  assert.equal(await other.$eval('#puzzle', (e) => e.value), puzzle);
  // A new fragment on an open page fills it too.
  await other.evaluate(() => { location.hash = '#puzzle=A%2BB%3DC'; });
  await other.waitForFunction(() => document.getElementById('puzzle').value === 'A+B=C');
  await other.close();
  await page.close();
});

test('the keyboard alone types, solves, stops and reaches every control', async () => {
  const page = await open_page(browser);
  const order = [];
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
  }
  for (const id of ['puzzle', 'examples', 'open', 'solve', 'share']) assert.ok(order.includes(id), `${id} in ${order}`);
  await page.focus('#puzzle');
  await page.keyboard.type('A+B=9 A>B\n');
  await page.keyboard.down('Control');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Control');
  await page.waitForSelector('#status[data-status="0"]');
  assert.match(await page.$eval('#stdout', (e) => e.textContent), /^Solution 1:\n/);
  await set_puzzle(page, slow_puzzle);
  await page.focus('#solve');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('progress').textContent !== '');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#status[data-status="2"]');
  await page.close();
});

test('on a narrow screen the page fits its width and the output follows the puzzle', async () => {
  const page = await open_page(browser, page_file_url, { width: 360, height: 740 });
  await set_puzzle(page, 'SEND+MORE=MONEY\n');
  await solve(page);
  const layout = await page.evaluate(() => ({
    width: document.documentElement.scrollWidth,
    input: document.querySelector('.input').getBoundingClientRect().bottom,
    output: document.querySelector('.output').getBoundingClientRect().top,
  }));
  assert.ok(layout.width <= 360, `the page is ${layout.width} px wide`);
  assert.ok(layout.output >= layout.input, 'the output is below the puzzle');
  await page.close();
});

test('from a file: address and from an http: one the page loads nothing but itself', async () => {
  const server = await start_server();
  try {
    for (const url of [page_file_url, server.url]) {
      const page = await open_page(browser, url);
      await set_puzzle(page, 'SEND+MORE=MONEY\nS>0 M>0\n');
      assert.equal(await solve(page), 0, url);
      assert.deepEqual(await element_bytes(page, '#stdout'),
                       readFileSync(join(cases, 'examples', 'send_more_money_nonzero', 'stdout')), url);
      assert.deepEqual(page.requests.filter((r) => !r.startsWith('blob:') && !r.startsWith('data:')), [url], url);
      assert.deepEqual(page.errors, [], url);
      await page.close();
    }
  } finally {
    server.close();
  }
});

test('a screenshot of the page', async () => {
  const page = await open_page(browser, page_file_url, { width: 1000, height: 760 });
  await page.select('#examples', 'send more money');
  await solve(page);
  const folder = process.env.KALO_WEB_SHOTS ?? join(site, '..');
  mkdirSync(folder, { recursive: true });
  const png = await page.screenshot({ path: join(folder, 'page.png') });
  assert.deepEqual([...png.subarray(1, 4)], [0x50, 0x4e, 0x47]);  // "PNG"
  await page.close();
});
