// The page's Web Worker, after the engine's script (kalo_engine) and the
// modules it uses: solves each puzzle that the page posts, one at a time,
// and posts back the two streams as text while they are written, the
// first solutions, the progress text during a long search, and at the end
// the status, the number of solutions and the bytes to mark.  The walk
// looks at the worker at every 65536th node (web_poll in
// engine_imports.js): about every post_ms it writes out the reports found
// so far and tells its progress, and about every yield_ms it sleeps until
// the worker has read its messages, so that a Stop reaches it.  A puzzle
// posted while the engine still loads waits for it, and so does a Stop.
//
import { stream_decoder } from './bytes.js';
import { ask_flush, ask_progress, ask_stop, ask_soon, looks_shift } from './from_engine.js';
import { error_bytes, error_message } from './marks.js';

// Messages in:  {solve: Uint8Array, solutions: the number to post}, {stop: true}
// Messages out: {ready: true}, {load_error: text}, {out: text}, {err: text},
//               {progress: text}, {full: 'out' or 'err'},
//               {found: [{number, letters: Uint8Array, digits: [digit]}]},
//               {status, solutions, stopped, message: the error's line or
//                null, mark: {start, end} or null}

const yield_ms = 40;   // the walk reads the messages at least this often
const post_ms = 100;   // the reports and the progress reach the page this often
// Slow nodes: the walk asks the worker this often.  (65536 nodes of the
// 99-line puzzle of bench/threads take up to 174 ms in the wasm, too long
// for a Stop within a quarter of a second.)
const look_ms = 10;
// The characters of a stream that the page is given: what follows is not
// posted (a run of millions of reports would only load the page) and the
// page says so.
const shown_limit = 4 << 20;

// The bits of web_poll's result (ask_flush, ...) are engine.cc's.
const look_every = 65536;  // nodes from one look of the walk to the next

let engine = null;
const waiting = [];        // {input, shown, stop}: puzzles posted while another is solved or the engine loads
let solving = false;
let stop_wanted = false;   // the Stop button, for the solve that runs
let stop_asked = false;    // the walk was asked to stop
let last_yield = 0;
let last_post = 0;
let last_ask = 0;
let nodes_asked = look_every;  // nodes from the last ask to the next
let asks_held = 0;             // the asks of a look that sleeps first
let out_decode = null;
let err_decode = null;
let err_bytes = [];        // the error stream's pieces, for the mark
let posted = {};           // characters posted of each stream
let cut = {};              // whether characters of a stream were left out
// The error stream's text not yet posted, and the solutions handed out
// since the last post: they go with the next look of the walk, the next
// reports, or the end, each in one message, so that the page draws many
// at once.
let err_held = '';
let found = [];

const resume_channel = new MessageChannel();

// What the walk is asked at a look.  Where 65536 nodes take more than
// look_ms, it is asked to look at every node and to come back to the worker
// after as many nodes as took look_ms so far, so that a Stop is not held up
// by slow nodes.
function asks_now(now) {
  let asks = 0;
  if (stop_wanted) asks |= ask_stop;
  if (now - last_post >= post_ms) {
    last_post = now;
    asks |= ask_flush | ask_progress;
  }
  const nodes = Math.floor((nodes_asked * look_ms) / Math.max(now - last_ask, 0.001));
  last_ask = now;
  if (nodes < look_every) {
    asks |= ask_soon | (Math.max(nodes - 1, 0) << looks_shift);
    nodes_asked = Math.max(nodes, 1);
  } else {
    nodes_asked = look_every;
  }
  return asks;
}

async function solve({ input, shown, stop }) {
  solving = true;
  stop_wanted = stop;
  stop_asked = false;
  out_decode = stream_decoder();
  err_decode = stream_decoder();
  err_bytes = [];
  posted = { out: 0, err: 0 };
  cut = { out: false, err: false };
  found = [];
  last_yield = last_post = last_ask = performance.now();
  nodes_asked = look_every;
  const at = engine._malloc(input.length + 1);
  engine.HEAPU8.set(input, at);
  const status = await engine.ccall('engine_solve', 'number', ['number', 'number', 'number'],
                                    [at, input.length, shown], { async: true });
  engine._free(at);
  err_held += err_decode(new Uint8Array(0), true);
  post_held();
  post_text('out', out_decode(new Uint8Array(0), true));
  const err = new Uint8Array(await new Blob(err_bytes).arrayBuffer());
  postMessage({
    status,
    solutions: engine._engine_solutions() >>> 0,
    stopped: stop_asked && status === 2,
    message: status === 0 ? null : error_message(err),
    mark: error_bytes(err, input),
  });
  solving = false;
  if (waiting.length > 0) solve(waiting.shift());
}

// Posts what is held (err_held, found).
function post_held() {
  if (err_held !== '') post_text('err', err_held);
  err_held = '';
  if (found.length > 0) postMessage({ found });
  found = [];
}

// Posts the text of a stream as far as shown_limit characters reach (a
// character of two units whole or not at all); the first character left
// out is told once ({full}), after the text shown, and nothing follows it.
function post_text(stream, text) {
  if (text === '' || cut[stream]) return;
  let shown = text;
  const room = shown_limit - posted[stream];
  if (text.length > room) {
    const last = text.charCodeAt(room - 1);
    shown = text.slice(0, last >= 0xd800 && last <= 0xdbff ? room - 1 : room);
  }
  if (shown !== '') {
    posted[stream] += shown.length;
    postMessage({ [stream]: shown });
  }
  if (shown.length < text.length) left_out(stream);
}

function left_out(stream) {
  if (cut[stream]) return;
  cut[stream] = true;
  postMessage({ full: stream });
}

// The asks of a look as the walk gets them.
function asked(asks) {
  if (asks & ask_stop) stop_asked = true;
  return asks;
}

const engine_hooks = {
  on_write(stream, bytes) {
    if (stream === 1) {
      post_held();
      // Past the limit nothing is decoded: any byte is more text left out.
      if (posted.out < shown_limit) {
        post_text('out', out_decode(bytes));
      } else if (bytes.length > 0) {
        left_out('out');
      }
    } else {
      err_bytes.push(bytes.slice());
      err_held += err_decode(bytes);
    }
  },
  on_progress(bytes) {
    postMessage({ progress: new TextDecoder().decode(bytes) });
  },
  on_solution(number, letters, digits) {
    found.push({ number, letters: letters.slice(), digits: Array.from(digits) });
  },
  // The asks of this look; -1: read the messages first (the walk sleeps),
  // then on_poll_resumed gives them.  The sleep is left out of the time
  // that the nodes took.
  on_poll() {
    post_held();
    const now = performance.now();
    const asks = asks_now(now);
    if (now - last_yield < yield_ms) return asked(asks);
    asks_held = asks;
    return -1;
  },
  after_messages(resume) {
    // A message on a channel of its own is a task behind those already
    // queued, and unlike a timer it is not held back.
    resume_channel.port1.onmessage = () => {
      last_yield = last_ask = performance.now();
      resume();
    };
    resume_channel.port2.postMessage(0);
  },
  on_poll_resumed() {
    return asked(asks_held | (stop_wanted ? ask_stop : 0));
  },
};

onmessage = (e) => {
  const m = e.data;
  if (m.stop) {
    if (solving) stop_wanted = true;
    for (const job of waiting) job.stop = true;
  } else if (m.solve) {
    const job = { input: m.solve, shown: m.solutions ?? 0, stop: false };
    if (engine === null || solving) {
      waiting.push(job);
    } else {
      solve(job);
    }
  }
};

// The engine's wasm comes inlined, gzipped and in base64 (wasm_gzip_base64,
// set by the page's build before this script).
async function start() {
  const zipped = Uint8Array.from(atob(wasm_gzip_base64), (c) => c.charCodeAt(0));
  const stream = new Blob([zipped]).stream().pipeThrough(new DecompressionStream('gzip'));
  const wasmBinary = new Uint8Array(await new Response(stream).arrayBuffer());
  engine = await kalo_engine(Object.assign({ wasmBinary }, engine_hooks));
  postMessage({ ready: true });
  if (waiting.length > 0) solve(waiting.shift());
}

start().catch((e) => postMessage({ load_error: String(e) }));
