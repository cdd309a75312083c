# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Makes the Windows installer from the Windows build of Tilebloom in
# BINARY_DIR, with the program's icon ICON: unpacks the ZIP that
# make_zip.cmake put into OUTPUT_DIR into a folder of its own, so that the
# installer installs the very files of the ZIP, lists them for the
# installer and the uninstaller, runs NSIS's makensis (MAKENSIS) on SCRIPT,
# and puts the installer into OUTPUT_DIR twice: as
# Tilebloom-<version>-win64-setup.exe and as Tilebloom-win64-setup.exe, a
# name that stays the same from one version to the next.
if(NOT MAKENSIS)
    message(FATAL_ERROR "makensis, which makes the installer, was not found: "
                        "scripts/install-deps.sh windows installs it (Debian's nsis)")
endif()
include(${BINARY_DIR}/CPackConfig.cmake)
set(work ${BINARY_DIR}/installer)
set(files ${work}/files)
set(zip ${OUTPUT_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${files})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${files} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Unpacking ${zip} into ${files} failed (${status})")
endif()

# What the installer writes and the uninstaller removes, file by file: the
# uninstaller removes only what the installer put there, and each folder
# only once it is empty, so that nothing else in the install folder is lost.
file(GLOB_RECURSE installed RELATIVE ${files} LIST_DIRECTORIES false ${files}/*)
list(SORT installed)
set(install_lines "")
set(uninstall_lines "")
set(folders "")
set(current_folder "-")
foreach(path IN LISTS installed)
    get_filename_component(folder "${path}" DIRECTORY)
    string(REPLACE "/" "\\" windows_path "${path}")
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(NOT folder STREQUAL current_folder)
        if(folder STREQUAL "")
            string(APPEND install_lines "SetOutPath \"$INSTDIR\"\n")
        else()
            string(APPEND install_lines "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
        endif()
        set(current_folder "${folder}")
    endif()
    string(APPEND install_lines "File \"${files}/${path}\"\n")
    string(APPEND uninstall_lines "Delete \"$INSTDIR\\${windows_path}\"\n")
    # Every folder above the file, for the uninstaller to remove once empty.
    while(NOT folder STREQUAL "")
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first: a folder is empty only once the folders in it are gone.
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND uninstall_lines "RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
# The installer's last SetOutPath is its working folder for what follows
# (the shortcut's working folder among them): the install folder itself.
string(APPEND install_lines "SetOutPath \"$INSTDIR\"\n")
file(WRITE ${work}/install_files.nsh "${install_lines}")
file(WRITE ${work}/uninstall_files.nsh "${uninstall_lines}")

if(NOT EXISTS ${files}/tilebloom.exe OR NOT EXISTS ${files}/licenses/Tilebloom.txt)
    message(FATAL_ERROR "${zip} lacks tilebloom.exe or licenses/Tilebloom.txt")
endif()

set(name ${CPACK_PACKAGE_FILE_NAME}-setup.exe)
execute_process(COMMAND ${MAKENSIS} -V2 -NOCD
                        -DTILEBLOOM_VERSION=${CPACK_PACKAGE_VERSION}
                        "-DTILEBLOOM_PUBLISHER=${CPACK_PACKAGE_VENDOR}"
                        "-DTILEBLOOM_HOMEPAGE=${CPACK_PACKAGE_HOMEPAGE_URL}"
                        -DTILEBLOOM_ICON=${ICON}
                        -DTILEBLOOM_FILES=${files}
                        -DTILEBLOOM_INSTALL_FILES=${work}/install_files.nsh
                        -DTILEBLOOM_UNINSTALL_FILES=${work}/uninstall_files.nsh
                        -DTILEBLOOM_OUTFILE=${work}/${name}
                        ${SCRIPT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "makensis failed (${status})")
endif()

file(GLOB earlier_versions ${OUTPUT_DIR}/Tilebloom-*.*-win64-setup.exe)
if(earlier_versions)
    file(REMOVE ${earlier_versions})
endif()
file(COPY ${work}/${name} DESTINATION ${OUTPUT_DIR})
configure_file(${work}/${name} ${OUTPUT_DIR}/Tilebloom-win64-setup.exe COPYONLY)
message(STATUS "Installer: ${OUTPUT_DIR}/${name}")
message(STATUS "Installer: ${OUTPUT_DIR}/Tilebloom-win64-setup.exe")
