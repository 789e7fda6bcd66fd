; The Windows installer of the Pyrelume screen saver, made with makensis:
;   makensis -DSCR=<ashfx.scr> -DDAT=<ashfx.dat> -DOUTFILE=<ashfx-setup.exe> ashfx.nsi
; It puts ashfx.scr into the system folder and ashfx.dat into a program folder, writes the
; data directory into the registry value the saver reads, offers to open the screen-saver
; settings with the saver selected, and registers an uninstaller that removes all of it.
; Silent runs (/S) install and uninstall without asking anything.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!macro RequireDefine name
  !ifndef ${name}
    !error "usage: makensis -DSCR=<ashfx.scr> -DDAT=<ashfx.dat> -DOUTFILE=<setup.exe> ashfx.nsi"
  !endif
!macroend
!insertmacro RequireDefine SCR
!insertmacro RequireDefine DAT
!insertmacro RequireDefine OUTFILE

!define NAME "Pyrelume"
!define MAKER "zelmco"
!define SETTINGS_KEY "Software\zelmco\Screensavers\Pyrelume"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pyrelume"

Name "${NAME}"
Caption "${NAME} screen saver"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${MAKER}\${NAME}"
; The system folder and the machine's list of programs need an administrator.
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the screen-saver settings with ${NAME} selected"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenSaverSettings
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "${NAME} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "${NAME}"
  SetOutPath "$INSTDIR"
  File "/oname=ashfx.dat" "${DAT}"
  ; $SYSDIR of a 64-bit installer is the native system folder, where the saver looks for itself.
  SetOutPath "$SYSDIR"
  File "/oname=ashfx.scr" "${SCR}"
  SetOutPath "$INSTDIR"

  ; The saver's data directory, for the user who installs it.
  WriteRegStr HKCU "${SETTINGS_KEY}" "path" "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME} screen saver"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SYSDIR\ashfx.scr"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The saver's own installation request: the shell's "install" verb on the file in the system
; folder, which opens the screen-saver settings with it selected.
Function OpenSaverSettings
  Exec '"$SYSDIR\ashfx.scr" register_scrsaver'
FunctionEnd

Section "Uninstall"
  ; A saver still chosen in the user's settings would point at a missing file.
  ReadRegStr $0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  ${If} $0 == "$SYSDIR\ashfx.scr"
    DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  ${EndIf}
  ; A saver that is running right now goes at the next start of Windows.
  Delete /REBOOTOK "$SYSDIR\ashfx.scr"
  Delete "$INSTDIR\ashfx.dat"
  Delete "$INSTDIR\ashfx.log"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${MAKER}"
  ; The log of a run whose data directory was not writable.
  Delete "$LOCALAPPDATA\${MAKER}\${NAME}\ashfx.log"
  RMDir "$LOCALAPPDATA\${MAKER}\${NAME}"
  RMDir "$LOCALAPPDATA\${MAKER}"

  DeleteRegValue HKCU "${SETTINGS_KEY}" "path"
  DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\${MAKER}\Screensavers"
  DeleteRegKey /ifempty HKCU "Software\${MAKER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
