# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""What Tilebloom's window-system tests (run by pytest, with conftest.py)
and the benchmarks share, a module for each part:

- program: bounded waits, the program as a child process with bounded
  output, the folders it runs in, its start-up defaults, the table of
  image files and the renderer report;
- pictures: the frame the tile image gives, and pixel comparison;
- x11: an X server of its own, and the X window's look-up, capture and close;
- wine: a fresh Wine prefix on that server and the program's scene under it;
- sway: a headless sway (Wayland);
- desktop_bus, gnome, kwin: GNOME Shell and KWin, each headless with
  Xwayland on D-Bus buses of its own, asked through their D-Bus interfaces
  (on python3-gi);
- web: a local web server and a headless chromium for the web page;
- web_servers: nginx, apache2 and caddy, each with the site's set-up;
- browsers: Firefox ESR and WebKitGTK for the web page, on an X server.

Every name is also reachable as harness.NAME. Runs on Debian's python3
with python3-xlib and python3-pil (and for the web page python3-selenium).
"""

from .program import *  # noqa: F401,F403
from .pictures import *  # noqa: F401,F403
from .x11 import *  # noqa: F401,F403
from .wine import *  # noqa: F401,F403
from .sway import *  # noqa: F401,F403
from .desktop_bus import *  # noqa: F401,F403
from .gnome import *  # noqa: F401,F403
from .kwin import *  # noqa: F401,F403
from .web import *  # noqa: F401,F403
from .browsers import *  # noqa: F401,F403
from .web_servers import *  # noqa: F401,F403
