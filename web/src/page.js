// The page: it hands the puzzle to the engine's Web Worker and draws what
// comes back (the two streams, the progress, the status, the failing
// bytes, the column sums).  It computes nothing of the solving itself.
import { stream_decoder } from './bytes.js';
import { report_reader } from './columns.js';
import { text_span } from './marks.js';

const drawn_limit = 100;  // solutions drawn as column sums

const $ = (id) => document.getElementById(id);
const puzzle = $('puzzle');
const marks = $('marks');
const examples = $('examples');
const open_file = $('open');
const solve_button = $('solve');
const stop_button = $('stop');
const progress = $('progress');
const status_line = $('status');
const columns = $('columns');
const share = $('share');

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
let solved_bytes = null;  // the bytes of the puzzle being solved, for the mark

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

// ---- The column sums ---------------------------------------------------

let drawn = 0;
let read_reports = null;

function draw_columns(number, drawings) {
  if (drawn === drawn_limit) {
    $('columns-note').hidden = false;
    return;
  }
  drawn++;
  const figure = document.createElement('figure');
  figure.className = 'column';
  figure.dataset.solution = String(number);
  const caption = document.createElement('figcaption');
  caption.textContent = `Solution ${number}`;
  figure.append(caption);
  for (const drawing of drawings) {
    const pre = document.createElement('pre');
    pre.textContent = drawing;
    figure.append(pre);
  }
  columns.append(figure);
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
// carriage return becomes a line end there).
let file_bytes = null;

function puzzle_bytes() {
  return file_bytes !== null ? file_bytes : new TextEncoder().encode(puzzle.value);
}

function solve() {
  if (running) return;
  running = true;
  clear_view(out_view);
  clear_view(err_view);
  clear_mark();
  columns.replaceChildren();
  $('columns-note').hidden = true;
  drawn = 0;
  read_reports = report_reader(draw_columns);
  progress.textContent = '';
  status_line.removeAttribute('data-status');
  status_line.textContent = 'Solving…';
  solve_button.disabled = true;
  stop_button.disabled = false;
  solved_bytes = puzzle_bytes();
  worker.postMessage({ solve: solved_bytes });
}

function stop() {
  if (running) worker.postMessage({ stop: true });
}

function run_ended(status, mark) {
  running = false;
  status_line.dataset.status = String(status);
  status_line.textContent = `Exit status ${status}`;
  solve_button.disabled = false;
  const had_focus = document.activeElement === stop_button;
  stop_button.disabled = true;
  if (had_focus) solve_button.focus();  // the keyboard stays on the page
  if (mark !== null) show_mark(solved_bytes, mark);
}

worker.onmessage = (e) => {
  const m = e.data;
  if (m.out !== undefined) {
    append_text(out_view, m.out);
    if ($('columns-note').hidden) read_reports(m.out);
  } else if (m.err !== undefined) {
    append_text(err_view, m.err);
  } else if (m.full !== undefined) {
    (m.full === 'out' ? out_view : err_view).note.hidden = false;
  } else if (m.progress !== undefined) {
    progress.textContent = m.progress;
  } else if (m.status !== undefined) {
    run_ended(m.status, m.mark);
  } else if (m.ready) {
    document.body.dataset.engine = 'ready';
  } else if (m.load_error !== undefined) {
    status_line.textContent = `The engine did not start: ${m.load_error}`;
    solve_button.disabled = true;
  }
};

// ---- The puzzle's address ----------------------------------------------

const fragment_key = '#puzzle=';

function puzzle_from_address() {
  if (location.hash.startsWith(fragment_key)) {
    try {
      set_puzzle(decodeURIComponent(location.hash.slice(fragment_key.length)));
    } catch {
      // A fragment that is not an encoded text leaves the text area alone.
    }
  }
}

function address_of_puzzle() {
  // A byte of a file that is no UTF-8 shows as a lone surrogate, which an
  // address cannot hold: it goes as U+FFFD there.
  const address = fragment_key + encodeURIComponent(puzzle.value.toWellFormed());
  history.replaceState(null, '', puzzle.value === '' ? location.pathname + location.search : address);
  share.href = address;
}

function set_puzzle(text) {
  puzzle.value = text;
  file_bytes = null;
  clear_mark();
  address_of_puzzle();
}

// ---- The controls ------------------------------------------------------

const example_texts = JSON.parse($('example-texts').textContent);
for (const name of Object.keys(example_texts)) {
  const option = document.createElement('option');
  option.value = name;
  option.textContent = name;
  examples.append(option);
}

examples.addEventListener('change', () => {
  if (examples.value !== '') set_puzzle(example_texts[examples.value]);
});

open_file.addEventListener('change', async () => {
  const file = open_file.files[0];
  if (file === undefined) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  set_puzzle(stream_decoder()(bytes, true));  // every byte shows, as in the streams
  file_bytes = bytes;
  open_file.value = '';
});

puzzle.addEventListener('input', () => {
  file_bytes = null;
  clear_mark();
  address_of_puzzle();
});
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
window.addEventListener('hashchange', puzzle_from_address);

puzzle_from_address();
address_of_puzzle();
