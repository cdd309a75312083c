# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# The Windows installer of Tilebloom, built by NSIS's makensis from
# make_installer.cmake, which defines:
#   TILEBLOOM_VERSION          the version, as 0.1.0
#   TILEBLOOM_PUBLISHER        who publishes it
#   TILEBLOOM_HOMEPAGE         the project's home page
#   TILEBLOOM_ICON             the program's icon, which the installer shows too
#   TILEBLOOM_FILES            the folder of the installed files
#   TILEBLOOM_INSTALL_FILES    the commands that write them (SetOutPath, File)
#   TILEBLOOM_UNINSTALL_FILES  the commands that remove them (Delete, RMDir)
#   TILEBLOOM_OUTFILE          the installer to write
#
# It installs for the current user alone, with no administrator rights,
# into the user's own programs folder; makes a Start-menu shortcut that
# starts the program in its install folder (the program reads
# res/gfx/grassblock.png from its working folder); and registers its
# uninstaller with Windows' list of installed programs. Both run silently
# with /S. The licence page only informs: the zlib licence asks nothing of
# the one who installs.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tilebloom"
!define UNINSTALLER "Uninstall.exe"

Name "Tilebloom"
OutFile "${TILEBLOOM_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tilebloom"
# Installing again, as an update, goes where the first install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tilebloom ${TILEBLOOM_VERSION}"

VIProductVersion "${TILEBLOOM_VERSION}.0"
VIAddVersionKey "ProductName" "Tilebloom"
VIAddVersionKey "ProductVersion" "${TILEBLOOM_VERSION}"
VIAddVersionKey "FileVersion" "${TILEBLOOM_VERSION}"
VIAddVersionKey "FileDescription" "Tilebloom ${TILEBLOOM_VERSION} installer"
VIAddVersionKey "CompanyName" "${TILEBLOOM_PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Tilebloom developers"

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${TILEBLOOM_ICON}"
!define MUI_ABORTWARNING

!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Tilebloom is free software under the zlib licence above; the licences of what it ships are in the licenses folder of its install folder."
!insertmacro MUI_PAGE_LICENSE "${TILEBLOOM_FILES}/licenses/Tilebloom.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Tilebloom"
!define MUI_FINISHPAGE_RUN_FUNCTION StartFromTheShortcut
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "Tilebloom"
    SetShellVarContext current
    !include "${TILEBLOOM_INSTALL_FILES}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    # The working folder of the shortcut is the output folder, which the
    # file list leaves at the install folder.
    CreateShortcut "$SMPROGRAMS\Tilebloom.lnk" "$INSTDIR\tilebloom.exe" "" "$INSTDIR\tilebloom.exe" 0 \
        SW_SHOWNORMAL "" "Tilebloom: a row of grass tiles"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tilebloom"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${TILEBLOOM_VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${TILEBLOOM_PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tilebloom.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${TILEBLOOM_HOMEPAGE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    # The size of the install folder in KiB, as the list of programs shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function StartFromTheShortcut
    ExecShell "" "$SMPROGRAMS\Tilebloom.lnk"
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Tilebloom.lnk"
    !include "${TILEBLOOM_UNINSTALL_FILES}"
    Delete "$INSTDIR\${UNINSTALLER}"
    # Only once empty: files the user put there stay, with their folder.
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
