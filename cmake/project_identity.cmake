# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# The names by which desktops, packages and software centres know
# Tilebloom. The owners set them here, once (docs/identity.md): the desktop
# entry's id, which is also the window's Wayland app id and X11 class and
# the icon's and metainfo's name; the project's home page; and the contact,
# the developers' name and address. debian/control, debian/changelog and
# debian/copyright repeat the home page and contact, as Debian's tools read
# them there; the identity test checks that they agree with these.
set(TILEBLOOM_APP_ID "org.tilebloom.tilebloom")
set(TILEBLOOM_HOMEPAGE "https://tilebloom.org/")
set(TILEBLOOM_DEVELOPERS "Tilebloom developers")
set(TILEBLOOM_CONTACT_EMAIL "team@tilebloom.org")
