# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Run by `cmake --install` (cmake/desktop_install.cmake): writes the
# launcher, the desktop entry and the manual page for the prefix being
# installed to, and installs them. DESTDIR, if set, is honoured by
# file(INSTALL) as by every install rule; the files name the paths without it.

function(tilebloom_full_path variable dir)
    if(IS_ABSOLUTE "${dir}")
        set(${variable} "${dir}" PARENT_SCOPE)
    else()
        set(${variable} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

tilebloom_full_path(launcher_dir "${tilebloom_launcher_dir}")
tilebloom_full_path(program_dir "${tilebloom_program_dir}")
tilebloom_full_path(TILEBLOOM_DATA_DIR_FULL "${tilebloom_data_dir}")
tilebloom_full_path(applications_dir "${tilebloom_datarootdir}/applications")
tilebloom_full_path(man_dir "${tilebloom_mandir}/man6")
set(launcher "${launcher_dir}/tilebloom")

# The launcher is a POSIX shell script: each path a single-quoted word,
# in which every character stands for itself but the quote, written '\''.
function(tilebloom_shell_word variable text)
    string(REPLACE "'" "'\\''" quoted "${text}")
    set(${variable} "'${quoted}'" PARENT_SCOPE)
endfunction()
tilebloom_shell_word(TILEBLOOM_LAUNCHER_DATA_DIR "${TILEBLOOM_DATA_DIR_FULL}")
tilebloom_shell_word(TILEBLOOM_LAUNCHER_PROGRAM "${program_dir}/${tilebloom_program_name}")

# The desktop entry's Exec line, quoted as freedesktop.org's desktop entry
# rules ask where the path has a character outside the plain ones: in double
# quotes, with ", `, $ and \ escaped by a backslash; then each backslash
# doubled, as in every string value, and % written %% (field codes).
if(launcher MATCHES "^[A-Za-z0-9/._+-]+$")
    set(TILEBLOOM_DESKTOP_EXEC "${launcher}")
else()
    string(REPLACE "\\" "\\\\" exec "${launcher}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")
    set(TILEBLOOM_DESKTOP_EXEC "${exec}")
endif()

# The manual page names the data folder in a quoted argument: \ is written
# \e and " \(dq.
string(REPLACE "\\" "\\e" man_data_dir "${TILEBLOOM_DATA_DIR_FULL}")
string(REPLACE "\"" "\\(dq" man_data_dir "${man_data_dir}")
set(TILEBLOOM_DATA_DIR_FULL "${man_data_dir}")

set(generated "${tilebloom_generated_dir}")
configure_file("${PROJECT_SOURCE_DIR}/desktop/launcher.sh.in" "${generated}/tilebloom" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/desktop/tilebloom.desktop.in" "${generated}/${TILEBLOOM_APP_ID}.desktop" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/desktop/tilebloom.6.in" "${generated}/tilebloom.6" @ONLY)

file(INSTALL DESTINATION "${launcher_dir}" TYPE PROGRAM FILES "${generated}/tilebloom")
file(INSTALL DESTINATION "${applications_dir}" TYPE FILE FILES "${generated}/${TILEBLOOM_APP_ID}.desktop")
file(INSTALL DESTINATION "${man_dir}" TYPE FILE FILES "${generated}/tilebloom.6")
