// The page in headless Chromium: every end-to-end case through it byte for
// byte, then what a setter does and sees (typing, the examples and files,
// Solve and Stop, the verdict and the tables, the keyboard alone, a phone's
// width, a shared address), the progress, the error mark, the column sums,
// what a screen reader hears, axe-core's check in both colour schemes, the
// page from a file: and an http: address under its Content-Security-Policy,
// and the README's pictures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, mkdirSync, mkdtempSync, writeFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import {
  root, site, page_file_url, start_browser, open_page, start_server, element_bytes, solve, run_status, open_file,
  set_puzzle, result, axe_findings, focus_of, listen_live,
} from './browser.mjs';
import { heading, read_reports, report, texts } from './reports.mjs';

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
// text the text area keeps as it is and end with a line end (a typed
// puzzle gets one), else through the file button; a case that names an
// example file, through the examples menu.  null, with the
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
  if (Buffer.from(as_text, 'utf8').equals(bytes) && !bytes.includes(0x0d) && (as_text === '' || as_text.endsWith('\n'))) {
    return { text: as_text };
  }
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
      let status;
      if (input.example !== undefined) {
        await page.select('#examples', input.example);
        assert.equal(await page.$eval('#puzzle', (e) => e.value),
                     readFileSync(join(root, 'examples', `${input.example.replaceAll(' ', '_')}.txt`), 'utf8'));
        status = await solve(page);
      } else if (input.text !== undefined) {
        await set_puzzle(page, input.text);
        status = await solve(page);
      } else {
        status = await open_file(page, input.file);
      }
      assert.equal(status, Number(read_or(join(dir, 'status'), '0').toString().trim()), 'status');
      assert.deepEqual(await element_bytes(page, '#stderr'), read_or(join(dir, 'stderr'), Buffer.alloc(0)), 'stderr');
      assert.deepEqual(await element_bytes(page, '#stdout'), read_or(join(dir, 'stdout'), Buffer.alloc(0)), 'stdout');
    });
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});


// The native program's standard output for a puzzle text.
function program_output(text) {
  const file = join(mkdtempSync(join(tmpdir(), 'kalo-web-')), 'puzzle.txt');
  writeFileSync(file, text);
  try {
    return execFileSync(program, [file], { stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 27 });
  } catch (e) {
    return e.stdout;  // a run that fails still writes what it found
  } finally {
    rmSync(dirname(file), { recursive: true });
  }
}

// The whole reports of a run's standard output (it may stop after any of
// them); a text that is no run's output fails the test.
const count_reports = (out) => read_reports(out.toString('latin1')).reports.length;

// The lines of a report under its heading, as a card shows them.
const under_heading = (letters, digits, conditions) =>
  report(1, letters, digits, conditions).slice(heading(1).length, -texts.report_end.length - 1);

// Waits until standard output shows the heading of report n.
const shows_report = (page, n) =>
  page.waitForFunction((h) => document.getElementById('stdout').textContent.includes(h), {}, heading(n));

// The cards of the first solutions: number, letters, digits, report lines
// and column sums.
const cards_of = (page) => page.$$eval('#solutions li', (items) => items.map((li) => ({
  number: Number(li.dataset.solution),
  caption: li.querySelector('caption').textContent,
  letters: [...li.querySelectorAll('tr')[0].querySelectorAll('td')].map((td) => td.textContent),
  digits: [...li.querySelectorAll('tr')[1].querySelectorAll('td')].map((td) => td.textContent).join(''),
  report: li.querySelector('pre.report')?.textContent ?? null,
  sums: [...li.querySelectorAll('pre.sum')].map((p) => p.textContent),
})));

test('a typed puzzle gets its line end, and the result comes first: the verdict, then each solution as a table', async () => {
  const page = await open_page(browser);
  await page.click('#puzzle');
  await page.keyboard.type('SEND+MORE=MONEY');  // no line end, as a text area has none
  assert.equal(await solve(page), 0);
  assert.deepEqual(await element_bytes(page, '#stderr'), readFileSync(join(cases, 'examples', 'send_more_money', 'stderr')));
  assert.deepEqual(await element_bytes(page, '#stdout'), readFileSync(join(cases, 'examples', 'send_more_money', 'stdout')));
  const { verdict, status, code } = await result(page);
  assert.equal(verdict, '25 solutions');
  assert.match(status, /^Finished in \d+(\.\d)? m?s$/);
  assert.equal(code, '0');
  assert.equal(await page.$eval('#progress', (e) => e.textContent), '');
  const cards = await cards_of(page);
  assert.equal(cards.length, 25);
  // The letters in the order of the puzzle, SENDMORY, whatever the report's order.
  assert.deepEqual(cards[0], {
    number: 1, caption: 'Solution 1', letters: ['S', 'E', 'N', 'D', 'M', 'O', 'R', 'Y'], digits: '28170365',
    report: under_heading('SENDMORY', '28170365', ['(2817+0368) = 03185']),
    sums: ['   2817\n+  0368\n-------\n  03185'],
  });
  assert.equal(cards[24].digits, '95671082');
  assert.equal(await page.$eval('#letters-note', (e) => e.hidden), true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the verdict counts every solution: unique, none, past the hundred tables and past the 4 MiB shown', async () => {
  const page = await open_page(browser);
  const table = [
    // puzzle, verdict, tables, each drawn as a sum, output cut
    ['SEND+MORE=MONEY S>0 M>0\n', '1 solution: unique', 1, true, false],
    ['A+B+C+D+E+F+G+H+I+J=50\n', 'No solution', 0, false, false],
    ['A-B=C\n', '32 solutions', 32, false, false],        // tables, but nothing drawn on paper
    ['AB+CD=EF\n', '692 solutions', 100, true, false],
    ['ABCDEFG=ABCDEFG\n', '604,800 solutions', 100, false, true],
  ];
  for (const [text, words, tables, drawn, cut] of table) {
    await set_puzzle(page, text);
    assert.equal(await solve(page), 0, text);
    assert.equal((await result(page)).verdict, words, text);
    const cards = await cards_of(page);
    assert.equal(cards.length, tables, text);
    assert.ok(cards.every((c) => c.sums.length === (drawn ? 1 : 0)), text);
    assert.equal(await page.$eval('#solutions-note', (e) => e.hidden), tables < 100, text);
    assert.equal(await page.$eval('#stdout-note', (e) => e.hidden), !cut, text);
    if (words.endsWith(' solutions') && !cut) {
      assert.equal(`${count_reports(program_output(text)).toLocaleString('en')} solutions`, words, text);
    }
  }
  // What was shown of the cut output is the program's own first 4 MiB.
  const out = await element_bytes(page, '#stdout');
  assert.equal(out.length, 4 << 20);
  assert.deepEqual(out, program_output('ABCDEFG=ABCDEFG\n').subarray(0, 4 << 20));
  await page.close();
});

test('letters beyond A-Z show as the bytes they are, and the page says that É counted as two', async () => {
  const page = await open_page(browser);
  await set_puzzle(page, 'CAFÉ+CAFÉ=ÉCLAT\n');
  assert.equal(await solve(page), 0);
  assert.equal(await page.$eval('#letters-note', (e) => e.textContent),
               'KALO reads a letter as one byte: É counts as two letters, the bytes C3 89.');
  assert.equal(await page.$eval('#letters-note', (e) => e.hidden), false);
  const [first] = await cards_of(page);
  assert.deepEqual(first.letters, ['C', 'A', 'F', 'byte C3', 'byte 89', 'L', 'T']);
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
  assert.equal((await result(page)).status, 'Searching…');
  assert.equal(await page.$eval('#stop', (e) => e.disabled), false);
  const progress_text = () => page.$eval('#progress', (e) => e.textContent);
  await page.waitForFunction(() => /^Progress: \d{10}\/9876543210$/.test(document.getElementById('progress').textContent));
  const first = await progress_text();
  await page.waitForFunction((seen) => document.getElementById('progress').textContent !== seen, {}, first);
  assert.match(await progress_text(), /^Progress: \d{10}\/9876543210$/);
  await shows_report(page, 3);
  await page.click('#stop');
  await page.waitForSelector('#status[data-status]');
  assert.equal(await page.$eval('#status', (e) => e.dataset.status), '2');
  const err = (await element_bytes(page, '#stderr')).toString();
  assert.ok(err.endsWith(`${slow_puzzle}Thinking...\n\nYes.\n`), err.slice(-40));
  // What was shown is the program's own output up to a report's end.
  const out = await element_bytes(page, '#stdout');
  const whole = program_output(slow_puzzle);
  assert.ok(out.length > 0 && out.length < whole.length, `${out.length} bytes of ${whole.length}`);
  assert.deepEqual(out, whole.subarray(0, out.length));
  assert.equal(read_reports(out.toString('latin1')).closing, '', 'the last report is whole, and no closing line');
  // The verdict counts the solutions found, every one of them shown; no progress stays.
  const n = count_reports(out);
  assert.deepEqual(await result(page), { verdict: `Stopped after ${n} solutions`, status: 'Stopped', code: '2' });
  assert.equal(await progress_text(), '');
  assert.equal((await cards_of(page)).length, n);
  assert.equal(await page.$eval('#stop', (e) => e.disabled), true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Solve and Stop pressed while the engine still loads: the search waits for it, and stops', async () => {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.evaluateOnNewDocument((text) => {
    document.addEventListener('DOMContentLoaded', () => {
      window.engine_was_ready = document.body.dataset.engine === 'ready';
      const area = document.getElementById('puzzle');
      area.value = text;
      area.dispatchEvent(new Event('input'));
      document.getElementById('solve').click();
      document.getElementById('stop').click();
    });
  }, slow_puzzle);
  await page.goto(page_file_url);
  assert.equal(await run_status(page), 2);
  assert.equal(await page.evaluate(() => window.engine_was_ready), false);
  assert.equal((await result(page)).status, 'Stopped');
  assert.ok((await element_bytes(page, '#stderr')).toString().endsWith('Thinking...\n\nYes.\n'));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an input error marks the failing bytes in the text area and names their line', async () => {
  const page = await open_page(browser);
  const table = [
    // puzzle, status, marked text, its start in UTF-16 units, the status line
    ['P Q=R\n', 2, 'Q', 2, 'Error on line 1: Parsing error.'],
    ['A=B\nABCDE+FGHIJ=JKL=)\n', 1, 'JKL', 16, 'Error on line 2: over 10 variables.'],
    ['ÄÖ+1=\n\n,\n', 1, ',', 7, 'Error on line 3: illegal character.'],
    ['P=Q+\n', 2, ' ', 5, 'Error at the end of the puzzle: Parsing error.'],  // at the end of the text: a gap there
  ];
  for (const [text, status, marked, start, words] of table) {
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
    assert.deepEqual(await result(page), { verdict: '', status: words, code: String(status) }, text);
  }
  // A change to the text takes the mark away; a run that ends well leaves none.
  await page.type('#puzzle', 'R');
  assert.equal(await page.$eval('#marks', (e) => e.children.length), 0);
  await set_puzzle(page, 'A+B=C\n');
  await solve(page);
  assert.equal(await page.$eval('#puzzle', (e) => e.hasAttribute('aria-invalid')), false);
  await page.close();
});

test('an example or a file never takes the place of the user\'s puzzle for good', async () => {
  const page = await open_page(browser);
  const files = readdirSync(join(root, 'examples')).filter((f) => f.endsWith('.txt')).sort();
  const options = await page.$$eval('#examples option', (o) => o.map((e) => e.value).filter((v) => v !== ''));
  assert.deepEqual(options, files.map((f) => f.slice(0, -4).replaceAll('_', ' ')));
  const example = (name) => readFileSync(join(root, 'examples', `${name.replaceAll(' ', '_')}.txt`), 'utf8');
  const value = () => page.$eval('#puzzle', (e) => e.value);
  const note = () => page.$eval('#source', (e) => (e.hidden ? null : e.textContent.replace(/\s+/g, ' ').trim()));
  // Into an empty text area an example goes without a word.
  await page.select('#examples', 'two two four');
  assert.equal(await value(), example('two two four'));
  assert.equal(await note(), null);
  // Over the user's text, it is kept; a second example keeps the user's text, not the first example.
  await set_puzzle(page, 'MY+OWN=WORK\n');
  assert.equal(await page.$eval('#examples', (e) => e.value), '', 'the menu forgets the example once the text is changed');
  await page.select('#examples', 'negation');
  await page.select('#examples', 'times four');
  assert.equal(await value(), example('times four'));
  assert.equal(await note(), 'The example “times four” took the place of your puzzle. Bring back my puzzle');
  await page.click('#undo');
  assert.equal(await value(), 'MY+OWN=WORK\n');
  assert.equal(await note(), null);
  assert.equal(await page.$eval('#examples', (e) => e.value), '');
  // A file says which it is and how big, is solved as its bytes stand, and keeps the text it replaced.
  const path = join(cases, 'scan', 'crlf', 'puzzle');
  assert.equal(await open_file(page, path), 0);
  assert.equal(await note(), `Opened “puzzle” (${readFileSync(path).length} bytes): solved as its bytes stand. ` +
                             'It took the place of your puzzle. Bring back my puzzle');
  assert.deepEqual(await element_bytes(page, '#stderr'), readFileSync(join(cases, 'scan', 'crlf', 'stderr')));
  await page.click('#undo');
  assert.equal(await value(), 'MY+OWN=WORK\n');
  await page.close();
});

test('the address holds the puzzle a moment after a change, only as far as it opens', async () => {
  const page = await open_page(browser);
  const puzzle = 'TWO+TWO=FOUR\nT>0 F>0 # ÄÖ%\n';
  await page.click('#puzzle');
  await page.keyboard.type(puzzle);
  await page.waitForFunction(() => location.hash !== '');
  const address = page.url();
  assert.equal(new URL(address).hash, `#puzzle=${encodeURIComponent(puzzle)}`);
  const other = await browser.newPage();
  await other.goto(address);
  await other.waitForSelector('body[data-engine="ready"]');
  assert.equal(await other.$eval('#puzzle', (e) => e.value), puzzle);
  // A new fragment on an open page fills it too.
  await other.evaluate(() => { location.hash = '#puzzle=A%2BB%3DC'; });
  await other.waitForFunction(() => document.getElementById('puzzle').value === 'A+B=C');
  await other.close();
  // The longest address that the page writes opens; one character more is said to be too long.
  const longest = 'A'.repeat(65536 - '#puzzle='.length - '%0A'.length) + '\n';
  for (const [text, fits] of [[longest, true], [`A${longest}`, false]]) {
    await set_puzzle(page, text);
    await page.waitForFunction((want) => location.hash.length === (want ? 65536 : 0) &&
                                         document.getElementById('share-note').textContent.includes('too long') === !want,
                               {}, fits);
    if (fits) {
      const far = await browser.newPage();
      await far.goto(await page.evaluate(() => location.href));
      await far.waitForSelector('body[data-engine="ready"]');
      assert.equal(await far.$eval('#puzzle', (e) => e.value.length), text.length);
      await far.close();
    }
  }
  await page.close();
});

test('keys in a long puzzle never encode it whole into the address', async () => {
  const page = await open_page(browser);
  await page.evaluate(() => {
    window.longest_encoded = 0;
    const encode = window.encodeURIComponent;
    window.encodeURIComponent = (text) => {
      window.longest_encoded = Math.max(window.longest_encoded, String(text).length);
      return encode(text);
    };
  });
  await set_puzzle(page, 'A+B=C\n'.repeat(40000));  // 240 KB, past the address's 64 KiB
  await page.focus('#puzzle');
  await page.keyboard.type('D+E=F');
  await page.waitForFunction(() => document.getElementById('share-note').textContent === 'This puzzle is too long to share as a link.');
  assert.equal(new URL(page.url()).hash, '');
  assert.ok(await page.evaluate(() => window.longest_encoded) <= 65536);
  await page.close();
});

// Presses Tab (or Shift+Tab: back) until the focus is on `id`, each time
// on a control that the user can see.
async function press_until(page, key, id, presses = 12) {
  for (let i = 0; i < presses; i++) {
    if (key === 'Shift+Tab') {
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
    } else {
      await page.keyboard.press(key);
    }
    const focus = await focus_of(page);
    assert.ok(focus.visible, `${key} to ${id}: the focus is on ${focus.id}, which is no visible control`);
    const element = await page.evaluateHandle(() => document.activeElement);
    const { role, name } = (await page.accessibility.snapshot({ root: element, interestingOnly: false })) ?? {};
    assert.ok(role && name, `${key} to ${id}: ${focus.id} has the role ${role} and the name "${name}"`);
    await element.dispose();
    if (focus.id === id) return;
  }
  assert.fail(`${key} never reached ${id}`);
}

test('the keyboard alone types, solves, stops, brings back the text an example took, opens a file and copies the link', async () => {
  const page = await open_page(browser);
  const focus_is = async (id, step) => {
    const focus = await focus_of(page);
    assert.equal(focus.id, id, step);
    assert.ok(focus.visible, step);
  };
  await press_until(page, 'Tab', 'puzzle');
  await page.keyboard.type('A+B=9 A>B');
  await press_until(page, 'Tab', 'solve');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#status[data-status="0"]');
  await focus_is('solve', 'after a quick solve');
  assert.equal((await result(page)).verdict, '5 solutions');
  // A long search: Enter on Solve, and Enter again on Stop, where the focus went.
  await press_until(page, 'Shift+Tab', 'puzzle');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.sendCharacter(slow_puzzle);  // as a paste
  await press_until(page, 'Tab', 'solve');
  await page.keyboard.press('Enter');
  await focus_is('stop', 'during the search');
  await page.waitForFunction(() => document.getElementById('progress').textContent !== '');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#status[data-status="2"]');
  await focus_is('solve', 'after the stop');
  // The example menu: ↓ takes the next example, and the button brings the text back.
  await press_until(page, 'Shift+Tab', 'examples');
  await page.keyboard.press('ArrowDown');
  assert.notEqual(await page.$eval('#puzzle', (e) => e.value), slow_puzzle);
  await press_until(page, 'Tab', 'undo');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#puzzle', (e) => e.value), slow_puzzle);
  await focus_is('puzzle', 'after bringing the text back');
  // A file, chosen from the keyboard, is solved.
  await press_until(page, 'Shift+Tab', 'open-button');
  const chooser = page.waitForFileChooser();
  await page.keyboard.press('Enter');
  await page.$eval('#status', (e) => e.removeAttribute('data-status'));
  await (await chooser).accept([join(root, 'examples', 'two_two_four.txt')]);
  assert.equal(await run_status(page), 0);
  assert.equal((await result(page)).verdict, '7 solutions');
  await focus_is('open-button', 'after opening a file');
  // The link: on a file: page the clipboard is not given, so the link is shown to copy, and said to be the file's.
  await press_until(page, 'Tab', 'copy-link');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('link').hidden);
  await focus_is('link', 'after copying the link');
  assert.equal(await page.$eval('#link', (e) => e.value), page.url());
  assert.match(await page.$eval('#share-note', (e) => e.textContent),
               /^Copy the link from the field below \(Ctrl\+C\)\. .*only where the same file is opened\.$/);
  // On to the end of the page: the solutions and both streams are stops with a name.
  await press_until(page, 'Tab', 'stderr');
  await page.close();
});

test('the copy button says that it copied the link', async () => {
  const server = await start_server();
  try {
    const context = await browser.createBrowserContext();
    await context.overridePermissions(server.url.replace(/\/$/, ''), ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForSelector('body[data-engine="ready"]');
    await set_puzzle(page, 'SEND+MORE=MONEY\n');
    await page.click('#copy-link');
    await page.waitForFunction(() => document.getElementById('copy-link').textContent === 'Link copied');
    assert.equal(await page.$eval('#share-note', (e) => e.textContent), 'The link to this puzzle is copied.');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, `${server.url}#puzzle=${encodeURIComponent('SEND+MORE=MONEY\n')}`);
    await context.close();
  } finally {
    server.close();
  }
});

test('a screen reader hears the start, the verdict and an error, and no progress step', async () => {
  const page = await open_page(browser);
  const said = await listen_live(page);
  await set_puzzle(page, slow_puzzle);
  await page.click('#solve');
  await page.waitForFunction(() => document.getElementById('progress').textContent !== '');
  const first = await page.$eval('#progress', (e) => e.textContent);
  await page.waitForFunction((seen) => document.getElementById('progress').textContent !== seen, {}, first);
  await page.click('#stop');
  await run_status(page);
  const stopped = count_reports(await element_bytes(page, '#stdout'));
  await set_puzzle(page, 'A+B=C;\n');
  await solve(page);
  assert.deepEqual(await said(), [
    ['result', 'Searching…'],
    ['result', `Stopped after ${stopped} solutions Stopped`],
    ['result', 'Searching…'],
    ['result', 'Error on line 1: illegal character.'],
  ]);
  await page.close();
});

test('axe-core finds nothing before, during and after a solve and after an error, in either colour scheme', async () => {
  for (const scheme of ['light', 'dark']) {
    const page = await open_page(browser);
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    assert.deepEqual(await axe_findings(page), [], `${scheme}, before a solve`);
    await set_puzzle(page, slow_puzzle);
    await page.click('#solve');
    await shows_report(page, 2);
    assert.deepEqual(await axe_findings(page), [], `${scheme}, during a solve`);
    await page.click('#stop');
    await run_status(page);
    assert.deepEqual(await axe_findings(page), [], `${scheme}, after a stop`);
    await page.select('#examples', 'two two four');
    await page.click('#undo');
    await page.select('#examples', 'send more money');
    await solve(page);
    assert.deepEqual(await axe_findings(page), [], `${scheme}, after a solve, with an example in place of a text`);
    await set_puzzle(page, 'CAFÉ+CAFÉ=ÉCLAT\nA+B=C;\n');
    await solve(page);
    assert.deepEqual(await axe_findings(page), [], `${scheme}, after an error`);
    await page.close();
  }
});

// The contrast of two colours as CSS gives them ("rgb(1, 2, 3)"), by WCAG's formula.
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, b2] = css.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('the focus ring stands out from the page by 3:1 at least, in either colour scheme', async () => {
  for (const scheme of ['light', 'dark']) {
    const page = await open_page(browser);
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    await set_puzzle(page, 'A+B=C\n');
    for (const id of ['examples', 'open-button', 'copy-link', 'puzzle', 'solve']) {
      await press_until(page, 'Tab', id);
      const ring = await page.$eval(`#${id}`, (e) => {
        const style = getComputedStyle(e);
        return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), color: style.outlineColor,
                 paper: getComputedStyle(document.body).backgroundColor === 'rgba(0, 0, 0, 0)'
                   ? getComputedStyle(document.documentElement).backgroundColor : getComputedStyle(document.body).backgroundColor };
      });
      assert.equal(ring.style, 'solid', `${scheme}: ${id}`);
      assert.ok(ring.width >= 2, `${scheme}: ${id}: ${ring.width} px`);
      const ratio = contrast(ring.color, ring.paper);
      assert.ok(ratio >= 3, `${scheme}: the ring of ${id}, ${ring.color} on ${ring.paper}, is ${ratio.toFixed(2)}:1`);
    }
    await page.close();
  }
});

test('at 1280 px the controls sit together, and at 320 px the page fits and shows the result after Solve', async () => {
  const wide = await open_page(browser, page_file_url, { width: 1280, height: 800 });
  await wide.select('#examples', 'two two four');
  await solve(wide);
  const layout = await wide.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    return {
      width: document.documentElement.scrollWidth,
      row: ['examples', 'open-button', 'copy-link'].map((id) => box(id).top),
      solve_stop: [box('solve').right, box('stop').left, box('solve').top, box('stop').top],
      input_right: document.querySelector('.input').getBoundingClientRect().right,
      output_left: document.querySelector('.output').getBoundingClientRect().left,
      verdict: box('verdict').top,
    };
  });
  assert.ok(layout.width <= 1280, `the page is ${layout.width} px wide`);
  assert.ok(Math.max(...layout.row) - Math.min(...layout.row) < 4, `the menu and the buttons on one row: ${layout.row}`);
  assert.ok(layout.solve_stop[1] - layout.solve_stop[0] < 20 && layout.solve_stop[2] === layout.solve_stop[3], 'Solve beside Stop');
  assert.ok(layout.output_left >= layout.input_right, 'the result beside the puzzle');
  assert.ok(layout.verdict < 800, 'the verdict in view');
  await wide.close();

  const phone = await open_page(browser, page_file_url, { width: 320, height: 640 });
  await phone.select('#examples', 'two two four');
  await solve(phone);
  const fit = await phone.evaluate(() => {
    const verdict = document.getElementById('verdict').getBoundingClientRect();
    const card = document.querySelector('#solutions li').getBoundingClientRect();
    return {
      width: document.documentElement.scrollWidth,
      verdict: [verdict.top, verdict.bottom],
      card: card.top,
      targets: [...document.querySelectorAll('button:not([hidden]), select, textarea')].map((e) => [e.id, e.getBoundingClientRect().height]),
    };
  });
  assert.ok(fit.width <= 320, `the page is ${fit.width} px wide`);
  assert.ok(fit.verdict[0] >= 0 && fit.verdict[1] <= 640, `the verdict in view: ${fit.verdict}`);
  assert.ok(fit.card < 640, 'the first solution in view');
  for (const [id, height] of fit.targets) assert.ok(height >= 24, `${id} is ${height} px tall`);
  await phone.close();
});

test('from a file: address and from an http: one the page loads nothing but itself, under its policy', async () => {
  const server = await start_server();
  try {
    for (const url of [page_file_url, server.url]) {
      const page = await browser.newPage();
      page.requests = [];
      page.errors = [];
      page.on('request', (r) => page.requests.push(r.url()));
      page.on('pageerror', (e) => page.errors.push(e.message));
      page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
      await page.evaluateOnNewDocument(() => {
        window.refused = [];
        document.addEventListener('securitypolicyviolation', (e) => window.refused.push(e.violatedDirective));
      });
      await page.goto(url);
      await page.waitForSelector('body[data-engine="ready"]');
      await set_puzzle(page, 'SEND+MORE=MONEY\nS>0 M>0\n');
      assert.equal(await solve(page), 0, url);
      assert.deepEqual(await element_bytes(page, '#stdout'),
                       readFileSync(join(cases, 'examples', 'send_more_money_nonzero', 'stdout')), url);
      assert.deepEqual(page.requests.filter((r) => !r.startsWith('blob:') && !r.startsWith('data:')), [url], url);
      assert.deepEqual(await page.evaluate(() => window.refused), [], url);
      assert.deepEqual(page.errors, [], url);
      // The policy is in force: a script that someone put into the page does not run.
      await page.evaluate(() => {
        const script = document.createElement('script');
        script.textContent = 'window.injected = true;';
        document.body.append(script);
      });
      await page.waitForFunction(() => window.refused.length > 0);
      assert.equal(await page.evaluate(() => window.injected), undefined, url);
      await page.close();
    }
  } finally {
    server.close();
  }
});

test('the pictures of the page: at 1280 and 375 px, in both colour schemes', async () => {
  const folder = process.env.KALO_WEB_SHOTS ?? join(site, '..', 'shots');
  mkdirSync(folder, { recursive: true });
  for (const [width, height] of [[1280, 800], [375, 812]]) {
    for (const scheme of ['light', 'dark']) {
      const page = await open_page(browser, page_file_url, { width, height });
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await page.select('#examples', 'two two four');
      await solve(page);
      await page.evaluate(() => document.activeElement.blur());  // as Solve left it, with no focus ring
      const png = await page.screenshot({ path: join(folder, `web-${width}-${scheme}.png`) });
      assert.deepEqual([...png.subarray(1, 4)], [0x50, 0x4e, 0x47]);  // "PNG"
      await page.close();
    }
  }
});
