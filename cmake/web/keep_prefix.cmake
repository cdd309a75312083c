# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Moves a completely built SDL prefix (PARTIAL) to where later builds look
# for it (PREFIX) and marks it as built. If another build has put one there
# in the meantime, that one is kept and this one removed.
if(EXISTS "${PREFIX}/built")
    file(REMOVE_RECURSE "${PARTIAL}")
    return()
endif()
file(REMOVE_RECURSE "${PREFIX}")
file(RENAME "${PARTIAL}" "${PREFIX}")
file(TOUCH "${PREFIX}/built")
