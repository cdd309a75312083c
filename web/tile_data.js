// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib
//
// Put before the program's generated JavaScript.
//
// The program opens res/gfx/grassblock.png. The page's tilebloom.data is
// that file as it is: its fetch starts at once, beside the program's code,
// and the file is put at that path before main runs. A file that cannot be
// fetched is left out, and the program reports the tile it cannot load, as
// it does anywhere.
var tilebloomTile = fetch("tilebloom.data").then(function (response) {
  return response.ok ? response.arrayBuffer() : null;
}).catch(function () {
  return null;
});
Module["preRun"] = [].concat(Module["preRun"] || [], function () {
  addRunDependency("tilebloom.data");
  tilebloomTile.then(function (bytes) {
    if (bytes !== null) {
      FS.mkdirTree("/res/gfx");
      FS.writeFile("/res/gfx/grassblock.png", new Uint8Array(bytes));
    }
    removeRunDependency("tilebloom.data");
  });
});
