// The page's own modules in node, as the page's build makes them: the
// lossless decoding of the streams, the mark of a failing byte, the column
// sums, and the words and tables of the verdict; what the build takes from
// the engine's sources, and its rules; and the tests' reader of reports
// held to every case.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

import { bundle, from_engine, page_modules } from '../build.mjs';
import { heading, read_reports, report, reports_text, texts } from './reports.mjs';

const {
  stream_decoder, text_bytes, error_bytes, text_span, column_sum, report_reader,
  verdict_words, duration_words, status_words, letters_in_order, letter_text, wide_characters, wide_note,
} = await page_modules(['bytes.js', 'marks.js', 'columns.js', 'verdict.js']);

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const cases = join(root, 'tests', 'cases');
// A report's line of letters and digits, without its line end.
const assignment_line = (letters, digits) => report(1, letters, digits, ['0']).split('\n')[1];
const utf8 = (text) => new TextEncoder().encode(text);

// A small repeatable source of bytes (xorshift).
function random_bytes(seed, n) {
  let x = seed;
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

test('decoding any bytes, in any pieces, gives them back and shows valid UTF-8 as it is', () => {
  const samples = [
    utf8('SEND+MORE=MONEY\n'),
    utf8('Ä€😀 mixed\n'),
    Uint8Array.of(0xe9, 0x80, 0x2b, 0x31, 0x3d, 0x33, 0x0a),  // high bytes that are letters
    Uint8Array.of(0xf0, 0x9f, 0x98),                         // a sequence cut off at the end
    Uint8Array.of(0xe0, 0x80, 0x80, 0xed, 0xa0, 0x80, 0xc0, 0xaf, 0xf4, 0x90, 0x80, 0x80),  // overlong, surrogate, too large
    ...[1, 2, 3, 4, 5, 6, 7, 8].map((seed) => random_bytes(seed * 2654435761, 300)),
  ];
  for (const bytes of samples) {
    const whole = stream_decoder()(bytes, true);
    assert.deepEqual(text_bytes(whole), bytes);
    for (let cut = 0; cut <= bytes.length; cut += 1) {
      const decode = stream_decoder();
      const pieces = decode(bytes.subarray(0, cut)) + decode(bytes.subarray(cut), true);
      assert.equal(pieces, whole, `cut at ${cut} of ${bytes}`);
    }
  }
  assert.equal(stream_decoder()(utf8('Ä€😀\n'), true), 'Ä€😀\n');
  assert.equal(stream_decoder()(Uint8Array.of(0x41, 0xff, 0x42), true), 'A\udcffB');
  assert.equal(stream_decoder()(utf8('\ufeffA=1\n'), true), '\ufeffA=1\n');  // a byte order mark stays
});

test('the last bytes of a cut-off sequence wait for the next piece', () => {
  const decode = stream_decoder();
  assert.equal(decode(Uint8Array.of(0x41, 0xe2, 0x82)), 'A');
  assert.equal(decode(Uint8Array.of(0xac, 0x42)), '€B');
  assert.equal(decode(Uint8Array.of(0xe2), true), '\udce2');  // the end: it stays alone
});

// A character whose bytes come in three or four calls: what is held from
// the first piece must survive a second piece that still does not end it.
test('a character split over several calls, from its first byte on, comes out whole', () => {
  const samples = [
    utf8('€'), utf8('😀'), utf8('A€B😀C'), utf8('ÄÖ\n'),
    Uint8Array.of(0xf0, 0x9f, 0x98, 0x41),  // a sequence that turns out invalid at its fourth byte
    Uint8Array.of(0xe2, 0x82, 0xe2, 0x82, 0xac),
    random_bytes(99, 64),
  ];
  for (const bytes of samples) {
    const whole = stream_decoder()(bytes, true);
    const decode = stream_decoder();
    let one_by_one = '';
    for (let i = 0; i < bytes.length; i++) one_by_one += decode(bytes.subarray(i, i + 1));
    one_by_one += decode(new Uint8Array(0), true);
    assert.equal(one_by_one, whole, `a byte a call: ${bytes}`);
    for (let a = 0; a <= bytes.length && a < 12; a++) {
      for (let b = a; b <= bytes.length && b < 12; b++) {
        const d = stream_decoder();
        const text = d(bytes.subarray(0, a)) + d(bytes.subarray(a, b)) + d(bytes.subarray(b), true);
        assert.equal(text, whole, `cut at ${a} and ${b} of ${bytes}`);
      }
    }
  }
});

// The marks that the page shows for the input errors among the end-to-end
// cases: the run's own error stream and its puzzle file.
test('the mark of an input error is the last byte the echo shows, with its word', () => {
  const table = [
    { name: 'parse/error_at_word', mark: 'Q' },
    { name: 'parse/error_after_condition', mark: '=' },
    { name: 'parse/minus_continues_condition', mark: '=' },
    { name: 'parse/over_10_variables', mark: 'JKL' },
    { name: 'scan/illegal_comma', mark: ',' },
    { name: 'hostile/nul_in_condition', mark: '\0' },
    { name: 'parse/error_at_end_of_input', mark: '', at_end: true },
    { name: 'scan/blanks_only', mark: '', at_end: true },
    { name: 'scan/empty_file', mark: '', at_end: true },
  ];
  for (const { name, mark, at_end } of table) {
    const input = new Uint8Array(readFileSync(join(cases, name, 'puzzle')));
    const err = new Uint8Array(readFileSync(join(cases, name, 'stderr')));
    const got = error_bytes(err, input);
    assert.notEqual(got, null, name);
    assert.equal(new TextDecoder().decode(input.subarray(got.start, got.end)), mark, name);
    if (at_end) assert.equal(got.start, input.length, name);
  }
});

// Bytes from 128 on are letters: a word that holds one is marked whole.
test('the mark of a word takes its bytes from 128 on as letters of it', () => {
  const table = [
    // name, puzzle bytes, the bytes that the echo shows, the marked bytes
    ['0x80 inside the word', [0x50, 0x20, 0x51, 0x80, 0x52, 0x3d, 0x53, 0x0a], 5, [0x51, 0x80, 0x52]],
    ['0x80 at the start of the word', [0x50, 0x20, 0x80, 0x51, 0x3d, 0x53, 0x0a], 4, [0x80, 0x51]],
    ['0xFE and 0x81', [0x50, 0x20, 0xfe, 0x81, 0x3d, 0x53, 0x0a], 4, [0xfe, 0x81]],
    ['a word of 0x80 alone', [0x50, 0x20, 0x80, 0x3d, 0x53, 0x0a], 3, [0x80]],
  ];
  for (const [name, bytes, echoed, marked] of table) {
    const input = Uint8Array.from(bytes);
    const err = new Uint8Array([...utf8('KALO 0.91\nParsing...\n'), ...input.subarray(0, echoed), ...utf8('\nParsing error.\n')]);
    const got = error_bytes(err, input);
    assert.deepEqual(Array.from(input.subarray(got.start, got.end)), marked, name);
  }
});

test('a run that did not end on an input error marks nothing', () => {
  for (const name of ['examples/send_more_money', 'scan/no_line_end', 'driver/solved']) {
    const dir = join(cases, name);
    const input = existsSync(join(dir, 'puzzle')) ? readFileSync(join(dir, 'puzzle')) : utf8('');
    assert.equal(error_bytes(new Uint8Array(readFileSync(join(dir, 'stderr'))), new Uint8Array(input)), null, name);
  }
  const stopped = utf8('KALO 0.91\nParsing...\nA=A\nThinking...\n\nYes.\n');
  assert.equal(error_bytes(stopped, utf8('A=A\n')), null);
});

test('the echo leaves out carriage returns, and the mark still finds its byte', () => {
  const input = utf8('A=1\r\nB\r=,\n');
  const err = utf8('KALO 0.91\nParsing...\nA=1\nB=,\nError: illegal character.\n');
  assert.deepEqual(error_bytes(err, input), { start: 8, end: 9 });
});

test('a span of bytes is found in the text area by its characters', () => {
  const table = [
    // text, byte range, UTF-16 range
    ['P Q=R', [2, 3], [2, 3]],
    ['ÄÖ+1=,', [7, 8], [5, 6]],     // two-byte characters before it
    ['😀+A=,', [7, 8], [5, 6]],     // an astral character is two units
    ['É=1', [1, 2], [0, 1]],        // inside a character: the whole character
    ['AB', [2, 2], [2, 2]],         // the end of the text
  ];
  for (const [text, [start, end], want] of table) {
    assert.deepEqual(text_span(utf8(text), start, end), want, text);
  }
  // A file's CR LF is one line end in the text area, and a lone CR one too.
  assert.deepEqual(text_span(utf8('A\r\nB\rC,'), 6, 7), [5, 6]);
  // An invalid byte shows as one escaped character.
  assert.deepEqual(text_span(Uint8Array.of(0xff, 0xe9, 0x2c), 2, 3), [2, 3]);
});

test('an addition is drawn as on paper; anything else is not', () => {
  const table = [
    ['(2817+0368) = 03185', '   2817\n+  0368\n-------\n  03185'],
    ['((1+22)+333) = 356', '    1\n+  22\n+ 333\n-----\n  356'],
    ['356 = (1+(22+333))', '    1\n+  22\n+ 333\n-----\n  356'],  // the word on the left
    ['(2+1) = 3', '  2\n+ 1\n---\n  3'],
    ['(9+9) = 18', '   9\n+  9\n----\n  18'],
    ['(2147483647+1) = -2147483648', null],  // a wrapped sum is no sum on paper
    ['(4294967296+1) = 1', null],            // holds in 32 bits only
    ['(5-3) = 2', null],
    ['(2+1) < 4', null],
    ['(2*3) = 6', null],
    ['(-2+5) = 3', null],
    ['(1+2) = (2+1)', null],                 // no single word on either side
    ['7 = 7', null],
    [assignment_line('MNS', '012'), null],
  ];
  for (const [line, drawing] of table) {
    assert.equal(column_sum(line), drawing, line);
  }
});

test('the reports are found in standard output whatever its pieces', () => {
  const out = readFileSync(join(cases, 'examples', 'send_more_money', 'stdout'), 'utf8');
  const whole = [];
  report_reader((...report) => whole.push(report))(out);
  assert.equal(whole.length, 25);
  assert.deepEqual(whole[0], [1, [assignment_line('MNSOYRDE', '01235678'), '(2817+0368) = 03185'],
    ['   2817\n+  0368\n-------\n  03185']]);
  for (const size of [1, 7, 64]) {
    const got = [];
    const read = report_reader((...report) => got.push(report));
    for (let i = 0; i < out.length; i += size) read(out.slice(i, i + size));
    assert.deepEqual(got, whole, `pieces of ${size}`);
  }
  // A report of no variables (no assignment line) and one with no addition.
  const got = [];
  report_reader((...report) => got.push(report))(
    report(1, '', '', ['(1+2) = 3']) + report(2, 'A', '1', ['1 < 2']) + texts.closing_found);
  assert.deepEqual(got, [[1, ['(1+2) = 3'], ['  1\n+ 2\n---\n  3']], [2, [assignment_line('A', '1'), '1 < 2'], []]]);
});

// ---- What the page's build takes from the engine, and its rules ------------

test('the page takes from the engine what they share, and keeps no copy of it', () => {
  const facts = from_engine();
  // The poll bits: the library's two among them, each a bit of its own
  // below the count of looks.
  const kalo_h = readFileSync(join(root, 'include', 'kalo.h'), 'utf8');
  assert.equal(facts.ask_flush, Number(/^#define KALO_POLL_FLUSH (\d+)$/m.exec(kalo_h)[1]));
  assert.equal(facts.ask_soon, Number(/^#define KALO_POLL_SOON (\d+)$/m.exec(kalo_h)[1]));
  const bits = [facts.ask_flush, facts.ask_progress, facts.ask_stop, facts.ask_soon];
  assert.equal(new Set(bits).size, 4);
  for (const bit of bits) assert.ok(bit > 0 && (bit & (bit - 1)) === 0 && bit < 1 << facts.looks_shift, `${bit}`);
  // The messages of an input error: those that the cases of the scanner and
  // the parser end with where they refuse the puzzle.
  const shown = new Set();
  for (const group of ['scan', 'parse']) {
    for (const name of readdirSync(join(cases, group))) {
      if (existsSync(join(cases, group, name, 'status'))) {
        shown.add(readFileSync(join(cases, group, name, 'stderr'), 'latin1').split('\n').at(-2));
      }
    }
  }
  assert.deepEqual([...facts.input_errors].sort(), [...shown].sort());
  // The bytes of a number word: digits and letters, not blanks or operators.
  const word = (b) => facts.word_bytes.some(([first, last]) => b >= first && b <= last);
  for (const c of '09AZaz\x80\xfe') assert.ok(word(c.charCodeAt(0)), c);
  for (const c of ' \n+-*/%()<=>\xff') assert.ok(!word(c.charCodeAt(0)), c);
  assert.equal(facts.report_heading + 1 + facts.report_heading_end, heading(1));
  // No module of the page spells what it takes from the engine again.
  for (const file of readdirSync(join(root, 'web', 'src')).filter((f) => f.endsWith('.js'))) {
    const source = readFileSync(join(root, 'web', 'src', file), 'utf8');
    for (const message of facts.input_errors) assert.ok(!source.includes(message), `${file} holds "${message}"`);
    assert.ok(!/^const (ask_\w+|looks_shift) =/m.test(source), `${file} defines a poll bit of its own`);
    // (the heading as a pattern or a quoted text; page.js's caption of a card is the page's own words)
    assert.ok(!source.includes(`${texts.report_heading}(`) && !source.includes(`'${texts.report_heading}`),
              `${file} spells the report's heading`);
  }
});

test('the modules that the page puts in one script declare no name twice', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kalo-bundle-'));
  try {
    writeFileSync(join(dir, 'a.js'), "import { shared } from './b.js';\nexport function twice() { return shared; }\n");
    writeFileSync(join(dir, 'b.js'), "export const shared = 1;\nconst twice = 2;\n");
    writeFileSync(join(dir, 'c.js'), "import { shared } from './b.js';\nexport const own = shared + 1;\n");
    assert.throws(() => bundle(['a.js'], new Set(), new Map(), dir), /b\.js and a\.js both declare twice/);
    assert.match(bundle(['c.js'], new Set(), new Map(), dir), /const own = shared \+ 1;/);
  } finally {
    rmSync(dir, { recursive: true });
  }
  // The page's own two scripts.
  assert.doesNotThrow(() => bundle(['page.js']));
  assert.doesNotThrow(() => bundle(['worker.js']));
});

// ---- The tests' reader of reports ------------------------------------------

test('the tests\' reader of reports reads every case back to its own text', () => {
  let with_reports = 0;
  for (const group of readdirSync(cases)) {
    for (const name of readdirSync(join(cases, group))) {
      const dir = join(cases, group, name);
      const args = join(dir, 'args');
      if (!existsSync(join(dir, 'stdout')) || (existsSync(args) && readFileSync(args, 'utf8').startsWith('--'))) continue;
      const out = readFileSync(join(dir, 'stdout'), 'latin1');
      const got = read_reports(out);
      assert.equal(reports_text(got), out, `${group}/${name}`);
      with_reports += got.reports.length > 0 ? 1 : 0;
    }
  }
  assert.ok(with_reports > 10);
});

test('a text that is no run\'s output is told with where, not taken for reports', () => {
  const good = report(1, 'BA', '21', ['(1+2) = 3']) + report(2, 'AB', '40', ['(4+0) = 4']);
  const table = [
    ['Solutoin 1:\n1 = 1\n\n', /neither a report nor a closing line/],
    [heading(0) + '1 = 1\n\n', /no solution number/],
    [heading(1) + 'A' + texts.item_equals + '\n1 = 1\n\n', /no item/],
    [heading(1) + 'B' + texts.item_equals + '3' + texts.item_end + 'A' + texts.item_equals + '2' + texts.item_end +
     texts.assignment_end + '2 = 2\n\n', /not above/],
    [heading(1) + texts.report_end, /without a condition/],
    [report(1, 'A', '2', ['A = 2']), /no condition in digits/],
    [good.slice(0, -5), /cut off/],
    [report(2, 'A', '1', ['1 = 1']), /report 2 where 1 should come/],
    [good + texts.closing_found + 'x', /neither/],
  ];
  for (const [text, said] of table) assert.throws(() => read_reports(text), said, JSON.stringify(text));
});

test('every example is a file the page can hold', () => {
  for (const file of readdirSync(join(root, 'examples')).filter((f) => f.endsWith('.txt'))) {
    const bytes = readFileSync(join(root, 'examples', file));
    assert.deepEqual(utf8(bytes.toString('utf8')), new Uint8Array(bytes), file);
    assert.ok(!bytes.includes(0x0d), `${file} holds a carriage return`);
  }
});

test('the verdict says in words how many solutions there are, also after a stop', () => {
  const table = [
    [{ status: 0, solutions: 0, stopped: false }, 'No solution'],
    [{ status: 0, solutions: 1, stopped: false }, '1 solution: unique'],
    [{ status: 0, solutions: 2, stopped: false }, '2 solutions'],
    [{ status: 0, solutions: 3628800, stopped: false }, '3,628,800 solutions'],
    [{ status: 2, solutions: 0, stopped: true }, 'Stopped after 0 solutions'],
    [{ status: 2, solutions: 1, stopped: true }, 'Stopped after 1 solution'],
    [{ status: 2, solutions: 351, stopped: true }, 'Stopped after 351 solutions'],
    [{ status: 2, solutions: 0, stopped: false }, ''],  // a parsing error: no verdict
    [{ status: 1, solutions: 0, stopped: false }, ''],
  ];
  for (const [end, words] of table) assert.equal(verdict_words(end), words, JSON.stringify(end));
});

test('the status line says how the run ended, an error with the line of its mark', () => {
  const input = utf8('A+B=C\nD+E=F\nG;H\n');
  const table = [
    [{ status: 0, stopped: false, message: null, mark: null }, 12.4, 'Finished in 12 ms'],
    [{ status: 0, stopped: false, message: null, mark: null }, 0.2, 'Finished in 1 ms'],
    [{ status: 0, stopped: false, message: null, mark: null }, 3456, 'Finished in 3.5 s'],
    [{ status: 2, stopped: true, message: 'Yes.', mark: null }, 50, 'Stopped'],
    [{ status: 1, stopped: false, message: 'Error: illegal character.', mark: { start: 13, end: 14 } }, 1,
     'Error on line 3: illegal character.'],
    [{ status: 2, stopped: false, message: 'Parsing error.', mark: { start: 0, end: 1 } }, 1, 'Error on line 1: Parsing error.'],
    [{ status: 2, stopped: false, message: 'Parsing error.', mark: { start: 6, end: 7 } }, 1, 'Error on line 2: Parsing error.'],
    [{ status: 2, stopped: false, message: 'Parsing error.', mark: { start: 16, end: 16 } }, 1,
     'Error at the end of the puzzle: Parsing error.'],
    [{ status: 2, stopped: false, message: 'Memory error: tree allocation.', mark: null }, 1, 'Memory error: tree allocation.'],
    [{ status: 3, stopped: false, message: null, mark: null }, 1, 'Error (exit status 3)'],
    [{ status: -1, stopped: false, message: null, mark: null }, 1, 'The engine could not start a run.'],
  ];
  for (const [end, ms, words] of table) assert.equal(status_words(end, ms, input), words, words);
  assert.deepEqual([59999, 60000, 125000].map(duration_words), ['60.0 s', '1 min 00 s', '2 min 05 s']);
});

test('the letters of a solution come in the order in which the puzzle first shows them', () => {
  const table = [
    // name, puzzle bytes, the letters and digits in the report's order, the letters in the puzzle's
    ['SEND+MORE=MONEY', utf8('SEND+MORE=MONEY\n'), ['OMYENDRS', [0, 1, 2, 5, 6, 7, 8, 9]], 'SENDMORY'],
    ['lower case', utf8('b+a=c a>0\n'), ['abc', [1, 2, 3]], 'bac'],
    // The byte order mark at the start is no letter; the same byte after it is one: B, C2, BB, A, C.
    ['byte order mark', utf8('\ufeffB+\u00bbA=C\n'), [[0x41, 0x42, 0x43, 0xbb, 0xc2], [1, 2, 3, 4, 5]], [0x42, 0xc2, 0xbb, 0x41, 0x43]],
  ];
  for (const [name, input, [letters, digits], order] of table) {
    const letter_bytes = typeof letters === 'string' ? utf8(letters) : Uint8Array.from(letters);
    const got = letters_in_order(letter_bytes, digits, input);
    assert.deepEqual(got.map((l) => l.letter), Array.from(typeof order === 'string' ? utf8(order) : order), name);
    for (const { letter, digit } of got) assert.equal(digit, digits[letter_bytes.indexOf(letter)], name);
  }
});

test('letters beyond ASCII show as bytes, and the note names the characters that are several letters', () => {
  assert.deepEqual([0x41, 0x7a, 0x80, 0xc3, 0x09].map(letter_text), ['A', 'z', '80', 'C3', '\t']);
  const wide = wide_characters(utf8('CAFÉ+CAFÉ=ÉCLAT €=😀\n'));
  assert.deepEqual(wide, [
    { text: 'É', bytes: ['C3', '89'] }, { text: '€', bytes: ['E2', '82', 'AC'] }, { text: '😀', bytes: ['F0', '9F', '98', '80'] },
  ]);
  assert.equal(wide_note(wide), 'KALO reads a letter as one byte: É counts as two letters, the bytes C3 89; ' +
                                '€ counts as three letters, the bytes E2 82 AC; 😀 counts as four letters, the bytes F0 9F 98 80.');
  assert.equal(wide_note(wide_characters(utf8('SEND+MORE=MONEY\n'))), '');
  assert.deepEqual(wide_characters(Uint8Array.of(0x41, 0xe9, 0x3d, 0x31)), []);  // a Latin-1 byte is no character of UTF-8
  const many = wide_characters(utf8('ÀÁÂÃÄÅÆ\n'));
  assert.match(wide_note(many), /Å counts as two letters, the bytes C3 85, and 1 more such characters\.$/);
});
