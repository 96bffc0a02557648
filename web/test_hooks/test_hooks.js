// The test page's hooks, their JavaScript half (test_hooks.cpp): linked into the halcyra.js the tests
// load (--js-library), never into the release page's.

mergeInto(LibraryManager.library, {
  // As the wasm starts: an empty record of beats, and a call before each tick of the frame loop
  // (emscripten's main loop calls Module.preMainLoop ahead of every iteration).
  web_test_hooks_install: function() {
    const page = (globalThis.halcyra = globalThis.halcyra || {});
    page.beats = [];
    Module.preMainLoop = () => { Module._web_test_before_tick(); };
  },

  web_test_record_beat: function(order, row, offset, due, heard, clock, position, slip) {
    globalThis.halcyra.beats.push({order: order, row: row, offset: offset, due: due, heard: heard, clock: clock,
                                   position: position, slip: slip});
  },

  web_test_name_entry: function(index, kind) {
    const page = globalThis.halcyra;
    (page.entryKinds = page.entryKinds || [])[index] = UTF8ToString(kind);
  },
});
