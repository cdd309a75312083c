# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Runs CPack on the Windows build of Tilebloom in BINARY_DIR and puts the ZIP
# into OUTPUT_DIR twice: under CPack's name, with the version, and as
# Tilebloom-win64.zip, a name that stays the same from one version to the next.
include(${BINARY_DIR}/CPackConfig.cmake)
set(package_dir ${BINARY_DIR}/package)
file(REMOVE_RECURSE ${package_dir})
execute_process(COMMAND ${CPACK} -G ZIP --config ${BINARY_DIR}/CPackConfig.cmake -B ${package_dir}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "CPack failed (${status})")
endif()
set(zip ${package_dir}/${CPACK_PACKAGE_FILE_NAME}.zip)
if(NOT EXISTS ${zip})
    message(FATAL_ERROR "CPack made no ${zip}")
endif()
file(GLOB earlier_versions ${OUTPUT_DIR}/Tilebloom-*.*-win64.zip)
if(earlier_versions)
    file(REMOVE ${earlier_versions})
endif()
file(COPY ${zip} DESTINATION ${OUTPUT_DIR})
configure_file(${zip} ${OUTPUT_DIR}/Tilebloom-win64.zip COPYONLY)
message(STATUS "Package: ${OUTPUT_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip")
message(STATUS "Package: ${OUTPUT_DIR}/Tilebloom-win64.zip")
