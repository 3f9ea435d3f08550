; SPDX-License-Identifier: GPL-2.0-or-later
; The Windows installer of the Dravelin Jukebox, made with makensis
; (cmake/WindowsInstaller.cmake gives the defines below).
;
; It installs dravelin.exe and its starter into Program Files, a Start-menu
; entry that runs the starter (which gives the jukebox its playlist folder,
; %LOCALAPPDATA%\Dravelin, made on the first start), the licence and the
; credits, an uninstaller and the entry in the system's list of installed
; programs. The uninstaller removes what the installer put in place and
; leaves every user's playlist folder alone.
;
; /S installs (and uninstalls) without a window; /D=FOLDER, last on the
; command line, installs elsewhere.
;
; Defines: OUTFILE, PROGRAM (dravelin.exe), STARTER (dravelin-start.exe),
; ICON, LICENSE_FILE, CREDITS_FILE, PUBLISHER, WEB, and SIZE_FILE, which
; defines SIZE_KB.

!include "${SIZE_FILE}"

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!define PRODUCT "Dravelin Jukebox"
!define VERSION "3.0"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DravelinJukebox"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
LicenseData "${LICENSE_FILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "3.0.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}, GNU GPL version 2 or later"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "/oname=dravelin.exe" "${PROGRAM}"
  File "/oname=dravelin-start.exe" "${STARTER}"
  File "/oname=LICENSE.txt" "${LICENSE_FILE}"
  File "/oname=CREDITS.txt" "${CREDITS_FILE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\dravelin-start.exe" "" "$INSTDIR\dravelin.exe" 0 \
    SW_SHOWNORMAL "" "Plays the jukebox's 35 songs"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEB}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\dravelin.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\dravelin.exe"
  Delete "$INSTDIR\dravelin-start.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\CREDITS.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
