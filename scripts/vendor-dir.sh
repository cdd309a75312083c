#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Prints the folder that holds the copies of SDL's source tarballs:
# ../shared/vendor beside the project root or, in a clone of a local
# checkout, beside the checkout it was cloned from.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vendor=$root/../shared/vendor
origin=$(git -C "$root" remote get-url origin 2> /dev/null || true)
if [ ! -d "$vendor" ] && [ -d "$origin" ]; then
    vendor=$(cd "$origin" && pwd)/../shared/vendor
fi
echo "$vendor"
