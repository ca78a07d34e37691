// The imports of engine.cc, given to emcc as a JavaScript library: each hands
// its work to a function that the worker's script (worker.js) sets on the
// module before the first solve.
mergeInto(LibraryManager.library, {
  web_write: function (stream, bytes, n) {
    Module.on_write(stream, HEAPU8.subarray(bytes, bytes + n));
  },
  web_progress: function (text, n) {
    Module.on_progress(HEAPU8.subarray(text, text + n));
  },
  // The number, the letters and their digits of one of the first solutions.
  web_solution: function (number, letters, digits, count) {
    Module.on_solution(number >>> 0, HEAPU8.subarray(letters, letters + count),
                       HEAPU8.subarray(digits, digits + count));
  },
  // Returns what the worker asks of this look; when it wants its messages
  // read first, the walk sleeps (Asyncify) until they have been.  Called
  // again as the walk wakes up (rewinding), it goes straight to
  // handleSleep, which then gives the answer that woke it.
  web_poll: function () {
    if (Asyncify.state === Asyncify.State.Normal) {
      var asks = Module.on_poll();
      if (asks >= 0) {
        return asks;
      }
    }
    return Asyncify.handleSleep(function (wake_up) {
      Module.after_messages(function () {
        wake_up(Module.on_poll_resumed());
      });
    });
  },
});
