#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Checks that every file of the project declares its copyright and licence
# (REUSE: an SPDX header, or a .license file beside a file that cannot hold
# one) and that each licence named has its text under LICENSES/.
#
#   bash scripts/check-licences.sh
#
# In a git checkout `reuse lint` reads the tracked files and skips what git
# ignores. Where the tree is no checkout (a copy without .git), it lints a
# copy of the tree without the build folders, which are not the project's.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    exec reuse lint
fi
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
tar --exclude='./build*' --exclude='__pycache__' -cf - . | tar -C "$copy" -xf -
reuse --root "$copy" lint
