// What the page takes from the engine's own sources: this file's text is
// made by the page's build (from_engine() in web/build.mjs) from include/
// kalo.h, web/src/engine.cc, src/solve/report_format.h and the code's tables
// (tools/code_tables.pl), so nothing here is a copy that can go stale.  Its
// exports: ask_flush, ask_progress, ask_stop, ask_soon, looks_shift,
// input_errors, word_bytes, report_heading, report_heading_end, report_end.
// Loaded as it stands, it says so: the page's modules are made one by the
// build, and the tests take them through page_modules().
throw new Error('web/src/from_engine.js is made by web/build.mjs: take the page\'s modules through bundle() or page_modules()');
