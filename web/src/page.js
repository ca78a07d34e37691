// The page: it hands the puzzle to the engine's Web Worker and draws what
// comes back (the verdict, the first solutions as tables with their
// reports and column sums, the two streams, the progress, the status, the
// failing bytes).  It computes nothing of the solving itself.
import { stream_decoder } from './bytes.js';
import { report_reader } from './columns.js';
import { text_span } from './marks.js';
import {
  verdict_words, status_words, letters_in_order, letter_text, wide_characters, wide_note,
} from './verdict.js';

const shown_solutions = 100;  // solutions drawn as tables, from the first
const report_lines = 12;      // lines of a report shown beside its table

const $ = (id) => document.getElementById(id);
const puzzle = $('puzzle');
const marks = $('marks');
const examples = $('examples');
const open_button = $('open-button');
const open_file = $('open');
const solve_button = $('solve');
const stop_button = $('stop');
const copy_button = $('copy-link');
const share_note = $('share-note');
const link_field = $('link');
const source = $('source');
const source_text = $('source-text');
const undo_button = $('undo');
const verdict = $('verdict');
const status_line = $('status');
const progress = $('progress');
const letters_note = $('letters-note');
const solutions = $('solutions');
const solutions_note = $('solutions-note');

// ---- The worker --------------------------------------------------------

// Chromium refuses a worker script loaded from a file: address, so the
// worker starts from a Blob of the script that the page holds inline.
function start_worker() {
  const script = $('worker-script').textContent;
  const url = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  return worker;
}

const worker = start_worker();
let running = false;
let solved_bytes = null;  // the bytes of the puzzle being solved, for the mark and the letters
let started_at = 0;

// ---- The streams -------------------------------------------------------

// A stream's element is filled with blocks of whole lines, at most
// block_lines each, that the browser lays out only when they are scrolled
// into view (content-visibility); their height is known beforehand, a
// line each.  So a long output costs no more to show than a short one.
// `open` is the line not yet ended, shown after the blocks.
const block_lines = 200;

function stream_view(element, note) {
  return { element, note, open: '', tail: null };
}

const out_view = stream_view($('stdout'), $('stdout-note'));
const err_view = stream_view($('stderr'), $('stderr-note'));

function clear_view(view) {
  view.element.replaceChildren();
  view.note.hidden = true;
  view.open = '';
  view.tail = null;
}

function append_block(view, lines) {
  const block = document.createElement('span');
  block.className = 'block';
  block.style.containIntrinsicBlockSize = `${lines.length}lh`;
  block.textContent = lines.join('');
  view.element.append(block);
}

function append_text(view, text) {
  if (view.tail !== null) {
    view.tail.remove();
    view.tail = null;
  }
  const lines = (view.open + text).split(/(?<=\n)/);  // each keeps its line end
  view.open = lines[lines.length - 1].endsWith('\n') ? '' : lines.pop();
  for (let i = 0; i < lines.length; i += block_lines) {
    append_block(view, lines.slice(i, i + block_lines));
  }
  if (view.open !== '') {
    view.tail = document.createElement('span');
    view.tail.textContent = view.open;
    view.element.append(view.tail);
  }
}

// ---- The solutions -----------------------------------------------------

// Each of the first solutions is a card: a table of its letters and
// digits, in the order in which the letters first appear in the puzzle,
// beside the lines of its report, and the column sums of its additions.
// The engine gives the letters before the report's text arrives.
const cards = new Map();
let read_reports = null;

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function letter_cell(letter) {
  const cell = element('td');
  if (letter < 0x80) {
    cell.textContent = letter_text(letter);
  } else {
    cell.className = 'byte';
    cell.append(element('span', 'hidden-text', 'byte '), letter_text(letter));
  }
  return cell;
}

function make_card({ number, letters, digits }) {
  const card = element('li', 'solution');
  card.dataset.solution = String(number);
  const table = element('table');
  table.append(element('caption', '', `Solution ${number}`));
  const letter_row = element('tr');
  const digit_row = element('tr');
  letter_row.append(element('th', '', 'Letter'));
  digit_row.append(element('th', '', 'Digit'));
  letter_row.firstChild.scope = digit_row.firstChild.scope = 'row';
  for (const { letter, digit } of letters_in_order(letters, digits, solved_bytes)) {
    letter_row.append(letter_cell(letter));
    digit_row.append(element('td', '', String(digit)));
  }
  table.append(letter_row, digit_row);
  card.append(table);
  cards.set(number, card);
  return card;
}

function add_cards(found) {
  solutions.append(...found.map(make_card));
  solutions.hidden = false;
}

function add_report(number, lines, drawings) {
  const card = cards.get(number);
  if (card === undefined) return;
  const shown = lines.length > report_lines ? [...lines.slice(0, report_lines), '…'] : lines;
  card.append(element('pre', 'report', shown.join('\n')), ...drawings.map((d) => element('pre', 'sum', d)));
}

// ---- The mark ----------------------------------------------------------

// The failing bytes are shown under the text area, in a layer that holds
// the same text with those bytes in a <mark>, and selected in it.
function clear_mark() {
  marks.replaceChildren();
  puzzle.removeAttribute('aria-invalid');
  delete puzzle.dataset.markStart;
  delete puzzle.dataset.markEnd;
}

function show_mark(bytes, mark) {
  const [from, to] = text_span(bytes, mark.start, mark.end);
  const text = puzzle.value;
  const mark_element = document.createElement('mark');
  mark_element.textContent = from === to ? ' ' : text.slice(from, to);  // the end of the text: a gap
  marks.replaceChildren(text.slice(0, from), mark_element, text.slice(to) + '\n');
  puzzle.setAttribute('aria-invalid', 'true');
  puzzle.dataset.markStart = String(from);
  puzzle.dataset.markEnd = String(to);
  puzzle.focus();
  puzzle.setSelectionRange(from, to);
  follow_scroll();
}

function follow_scroll() {
  marks.scrollTop = puzzle.scrollTop;
  marks.scrollLeft = puzzle.scrollLeft;
}

// ---- The runs ----------------------------------------------------------

// The bytes of a file opened with the file button, solved as they are
// until the text area is changed (its text cannot hold every byte: a
// carriage return becomes a line end there).  A puzzle typed in the text
// area ends with a line end, as a saved file does.
let file_bytes = null;

function puzzle_bytes() {
  if (file_bytes !== null) return file_bytes;
  const text = puzzle.value;
  return new TextEncoder().encode(text === '' || text.endsWith('\n') ? text : `${text}\n`);
}

function solve() {
  if (running) return;
  running = true;
  clear_view(out_view);
  clear_view(err_view);
  clear_mark();
  solutions.replaceChildren();
  solutions.hidden = true;
  solutions_note.hidden = true;
  cards.clear();
  read_reports = report_reader(add_report);
  progress.textContent = '';
  solved_bytes = puzzle_bytes();
  const note = wide_note(wide_characters(solved_bytes));
  letters_note.textContent = note;
  letters_note.hidden = note === '';
  status_line.removeAttribute('data-status');
  verdict.textContent = '';
  status_line.textContent = 'Searching…';
  // The button pressed goes away: the keyboard goes on from Stop.
  const had_focus = document.activeElement === solve_button;
  stop_button.disabled = false;
  if (had_focus) stop_button.focus();
  solve_button.disabled = true;
  result_into_view();
  started_at = performance.now();
  worker.postMessage({ solve: solved_bytes, solutions: shown_solutions });
}

function stop() {
  if (running) worker.postMessage({ stop: true });
}

function run_ended(end) {
  running = false;
  const ms = performance.now() - started_at;
  progress.textContent = '';
  status_line.dataset.status = String(end.status);
  verdict.textContent = verdict_words(end);
  status_line.textContent = status_words(end, ms, solved_bytes);
  if (end.solutions > shown_solutions) {
    solutions_note.textContent = `The first ${shown_solutions} solutions are drawn here; ` +
      'standard output below lists them all, as far as it is shown.';
    solutions_note.hidden = false;
  }
  solve_button.disabled = false;
  const had_focus = document.activeElement === stop_button;
  stop_button.disabled = true;
  if (had_focus) solve_button.focus();  // the keyboard stays on the page
  if (end.mark !== null) show_mark(solved_bytes, end.mark);
}

// On a narrow screen the result lies below the puzzle: as a search starts,
// Solve and Stop go to the top, with the result under them.
function result_into_view() {
  if ($('result').getBoundingClientRect().bottom > window.innerHeight) {
    document.querySelector('.actions').scrollIntoView({ block: 'start' });
  }
}

worker.onmessage = (e) => {
  const m = e.data;
  if (m.out !== undefined) {
    append_text(out_view, m.out);
    read_reports(m.out);
  } else if (m.err !== undefined) {
    append_text(err_view, m.err);
  } else if (m.found !== undefined) {
    add_cards(m.found);
  } else if (m.full !== undefined) {
    (m.full === 'out' ? out_view : err_view).note.hidden = false;
  } else if (m.progress !== undefined) {
    if (running) progress.textContent = m.progress;
  } else if (m.status !== undefined) {
    run_ended(m);
  } else if (m.ready) {
    document.body.dataset.engine = 'ready';
    if (!running) status_line.textContent = '';
  } else if (m.load_error !== undefined) {
    running = false;
    status_line.textContent = `The engine did not start: ${m.load_error}`;
    solve_button.disabled = true;
    stop_button.disabled = true;
  }
};

// ---- The puzzle's address ----------------------------------------------

// The address's fragment holds the puzzle, put there a moment after the
// last change (encoding a long text at every key would hold up the
// typing), and only while the address stays short enough for every
// browser to open it; past that the page says so.
const fragment_key = '#puzzle=';
const address_limit = 65536;  // characters of the fragment: far below the 2 MB that Chromium opens at most
const address_delay_ms = 300;
let address_timer = 0;

// The fragment for the text, or null when it would be too long.  Encoding
// never makes a text shorter, so a long one is not even encoded.
function puzzle_fragment(text) {
  if (fragment_key.length + text.length > address_limit) return null;
  // A byte of a file that is no UTF-8 shows as a lone surrogate, which an
  // address cannot hold: it goes as U+FFFD there.
  const fragment = fragment_key + encodeURIComponent(text.toWellFormed());
  return fragment.length <= address_limit ? fragment : null;
}

function puzzle_from_address() {
  if (location.hash.startsWith(fragment_key)) {
    try {
      set_puzzle(decodeURIComponent(location.hash.slice(fragment_key.length)));
    } catch {
      // A fragment that is not an encoded text leaves the text area alone.
    }
  }
}

// Puts the puzzle into the address now; false when it is too long for one.
function address_of_puzzle() {
  clearTimeout(address_timer);
  address_timer = 0;
  const page = location.pathname + location.search;
  const fragment = puzzle.value === '' ? '' : puzzle_fragment(puzzle.value);
  history.replaceState(null, '', page + (fragment ?? ''));
  if (fragment === null) {
    share_note.textContent = 'This puzzle is too long to share as a link.';
  } else if (share_note.textContent.startsWith('This puzzle is too long')) {
    share_note.textContent = '';
  }
  return fragment !== null;
}

function address_later() {
  clearTimeout(address_timer);
  address_timer = setTimeout(address_of_puzzle, address_delay_ms);
}

async function copy_link() {
  link_field.hidden = true;
  if (!address_of_puzzle()) return;
  const link = location.href;
  const where = location.protocol === 'file:'
    ? ' This page is a file on this computer: the link opens the puzzle only where the same file is opened.'
    : '';
  try {
    await navigator.clipboard.writeText(link);
    copy_button.textContent = 'Link copied';
    share_note.textContent = `The link to this puzzle is copied.${where}`;
  } catch {
    link_field.value = link;
    link_field.hidden = false;
    link_field.focus();
    link_field.select();
    share_note.textContent = `Copy the link from the field below (Ctrl+C).${where}`;
  }
}

// ---- Examples and files ------------------------------------------------

// What an example or a file put in place of the user's own text: kept,
// with a button that brings it back, until the text area is edited.
let kept = null;          // {text, bytes}
let loaded = false;       // the text area holds an example or a file, unchanged

function puzzle_edited() {
  file_bytes = null;
  loaded = false;
  kept = null;
  source.hidden = true;
  examples.value = '';
  copy_button.textContent = 'Copy link';
  clear_mark();
  address_later();
}

// Loads a text in place of the puzzle: an example or a file ({name, bytes},
// its bytes solved as they stand), named `what` in the note.
function load_puzzle(text, what, file = null) {
  if (!loaded && puzzle.value !== '' && puzzle.value !== text) {
    kept = { text: puzzle.value, bytes: file_bytes };
  }
  puzzle.value = text;
  file_bytes = file?.bytes ?? null;
  loaded = true;
  clear_mark();
  copy_button.textContent = 'Copy link';
  const notes = [];
  if (file !== null) {
    notes.push(`Opened “${file.name}” (${file.bytes.length.toLocaleString('en')} bytes): solved as its bytes stand.`);
  }
  if (kept !== null) notes.push(`${what} took the place of your puzzle.`);
  source_text.textContent = notes.join(' ');
  undo_button.hidden = kept === null;
  source.hidden = notes.length === 0;
  address_of_puzzle();
}

// A puzzle from the address is the user's own, as if typed.
function set_puzzle(text) {
  puzzle.value = text;
  puzzle_edited();
  address_of_puzzle();
}

function bring_back() {
  if (kept === null) return;
  const { text, bytes } = kept;
  puzzle.value = text;
  puzzle_edited();
  file_bytes = bytes;
  address_of_puzzle();
  puzzle.focus();
}

const example_texts = JSON.parse($('example-texts').textContent);
for (const name of Object.keys(example_texts)) {
  const option = document.createElement('option');
  option.value = name;
  option.textContent = name;
  examples.append(option);
}

examples.addEventListener('change', () => {
  const name = examples.value;
  if (name !== '') load_puzzle(example_texts[name], `The example “${name}”`);
});

open_button.addEventListener('click', () => open_file.click());
open_file.addEventListener('change', async () => {
  const file = open_file.files[0];
  if (file === undefined) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  open_file.value = '';
  examples.value = '';
  // Every byte shows, as in the streams.
  load_puzzle(stream_decoder()(bytes, true), 'It', { name: file.name, bytes });
  solve();
});

// ---- The controls ------------------------------------------------------

puzzle.addEventListener('input', puzzle_edited);
puzzle.addEventListener('scroll', follow_scroll);
puzzle.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    solve();
  }
});
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') stop();
});
solve_button.addEventListener('click', solve);
stop_button.addEventListener('click', stop);
copy_button.addEventListener('click', copy_link);
undo_button.addEventListener('click', bring_back);
window.addEventListener('hashchange', puzzle_from_address);
// The address is brought up to date before the page is left.
window.addEventListener('pagehide', () => {
  if (address_timer !== 0) address_of_puzzle();
});

puzzle_from_address();
