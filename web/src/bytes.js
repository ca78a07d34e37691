// The bytes of the two streams as text, and back.  A stream is decoded as
// UTF-8 where it is valid; every byte that is not part of a valid sequence
// becomes the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF, as Python's
// surrogateescape has it), so the page shows what the program wrote and a test can take the
// very bytes back with text_bytes.

const escape_base = 0xdc00;

// How many bytes the sequence led by `b` has, 0 for a byte that cannot lead.
export function sequence_length(b) {
  if (b < 0x80) return 1;
  if (b >= 0xc2 && b <= 0xdf) return 2;
  if (b >= 0xe0 && b <= 0xef) return 3;
  if (b >= 0xf0 && b <= 0xf4) return 4;
  return 0;
}

// Whether bytes[i..i+n) is one valid sequence of n bytes: continuation
// bytes only, no overlong form, no surrogate, nothing above U+10FFFF.
export function sequence_valid(bytes, i, n) {
  if (i + n > bytes.length) return false;
  for (let k = 1; k < n; k++) {
    if ((bytes[i + k] & 0xc0) !== 0x80) return false;
  }
  const b0 = bytes[i];
  const b1 = bytes[i + 1];
  if (n === 3) {
    if (b0 === 0xe0 && b1 < 0xa0) return false;
    if (b0 === 0xed && b1 >= 0xa0) return false;
  } else if (n === 4) {
    if (b0 === 0xf0 && b1 < 0x90) return false;
    if (b0 === 0xf4 && b1 >= 0x90) return false;
  }
  return true;
}

// Where the bytes end that can be decoded now: a valid sequence cut off at
// the end waits for the rest, unless `final`.
function decodable_end(bytes, final) {
  if (final) return bytes.length;
  for (let back = 1; back <= 3 && back <= bytes.length; back++) {
    const i = bytes.length - back;
    const n = sequence_length(bytes[i]);
    if (n > 1) {
      if (n <= back) return bytes.length;  // complete, or invalid anyway
      // Cut off: wait only when what is there could still become valid.
      for (let k = 1; k < back; k++) {
        if ((bytes[i + k] & 0xc0) !== 0x80) return bytes.length;
      }
      return i;
    }
    if (n === 1 || (bytes[i] & 0xc0) !== 0x80) return bytes.length;
  }
  return bytes.length;
}

// ignoreBOM keeps a byte order mark as the character it is: the streams hold it.
const strict = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

// The text of bytes that hold no cut-off sequence at their end.
function decode_whole(bytes) {
  try {
    return strict.decode(bytes);  // the common case, valid throughout
  } catch {
    // Some byte is invalid: sequence by sequence.
  }
  let text = '';
  let i = 0;
  while (i < bytes.length) {
    const n = sequence_length(bytes[i]);
    if (n > 0 && sequence_valid(bytes, i, n)) {
      text += strict.decode(bytes.subarray(i, i + n));
      i += n;
    } else {
      text += String.fromCharCode(escape_base + bytes[i]);
      i += 1;
    }
  }
  return text;
}

// A decoder for one stream: each call takes the next bytes and returns
// the text they complete; a sequence cut between two calls is held back
// until the rest comes, or until the call with `final`.
export function stream_decoder() {
  let held = new Uint8Array(0);
  return function decode(bytes, final = false) {
    let all = bytes;
    if (held.length > 0) {
      all = new Uint8Array(held.length + bytes.length);
      all.set(held);
      all.set(bytes, held.length);
    }
    const end = decodable_end(all, final);
    held = all.slice(end);
    return decode_whole(all.subarray(0, end));
  };
}

// The bytes that a text decoded by stream_decoder came from: UTF-8, with
// each escaped byte put back (a lone surrogate in U+DC80 to U+DCFF; a
// character above U+FFFF is a pair whose second half may lie there too).
// (The function uses nothing outside itself: the tests run its text in
// the page.)
export function text_bytes(text) {
  const escape = 0xdc00;
  const encoder = new TextEncoder();
  const pieces = [];
  let run_start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < escape + 0x80 || c > escape + 0xff) continue;
    const before = i > 0 ? text.charCodeAt(i - 1) : 0;
    if (before >= 0xd800 && before <= 0xdbff) continue;  // the second half of a character above U+FFFF
    pieces.push(encoder.encode(text.slice(run_start, i)), Uint8Array.of(c - escape));
    run_start = i + 1;
  }
  pieces.push(encoder.encode(text.slice(run_start)));
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
