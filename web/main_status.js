// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Appended to the program's generated JavaScript.
//
// Under Asyncify, main first returns when the program first waits (at its
// first present); the runtime takes that as main's end, with a status that
// main never returned, and drops the status of main's real return later.
// Once main has really returned, its status ends the program here as it
// would without Asyncify: the runtime shuts down and the page's
// Module.onExit, if it has one, is given the status.
addOnPostRun(function () {
  if (!Asyncify.currData) {
    return;  // main has returned already, and the runtime took its status
  }
  // The runtime's exit function: exitJS in newer Emscripten releases (3.1.69),
  // exit in older ones (3.1.6).
  var exitWith = typeof exitJS === "function" ? exitJS : exit;
  Asyncify.whenDone().then(function (status) {
    try {
      exitWith(status, true);
    } catch (stopped) {
      handleException(stopped);
    }
  });
});
