; The Windows installer of the Kestrel secure drive programs: VADEVODO.exe (the password
; tool), kxra.exe and kxra-vdrive.exe. Built by scripts/package-windows (CMake target
; "installer") with:
;
;   makensis -DKXRA_PROGRAMS=<folder of the stripped programs> -DKXRA_RELEASE=1.8.0.8
;            -DKXRA_OUTFILE=<installer> kxra.nsi
;
; Per user by default (the user's programs folder, the uninstall entry in HKCU); for every
; user of the PC with /AllUsers (Program Files, HKLM; needs an administrator). /S installs
; silently. The uninstaller removes what this installer made and nothing else: the
; password tool's relocated copies in %APPDATA%\KXRA and the settings in
; HKCU\Software\Kestrel (AutoLogin registrations, the tray's settings) are the user's and
; stay, unless the uninstaller is asked (/RemoveUserData, or Yes to its question).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef KXRA_PROGRAMS | KXRA_RELEASE | KXRA_OUTFILE
  !error "define KXRA_PROGRAMS, KXRA_RELEASE and KXRA_OUTFILE (scripts/package-windows does)"
!endif

; The version comes from the password tool's own version record ("1, 8, 0, 8"), the one
; start-up reads for its instance folder PL1808; the release number the build passes in
; names the installer's file and must be the same.
!getdllversion "${KXRA_PROGRAMS}\VADEVODO.exe" KXRA_FILEVERSION_
!define KXRA_VERSION "${KXRA_FILEVERSION_1}.${KXRA_FILEVERSION_2}.${KXRA_FILEVERSION_3}.${KXRA_FILEVERSION_4}"
!if "${KXRA_VERSION}" != "${KXRA_RELEASE}"
  !error "VADEVODO.exe carries version ${KXRA_VERSION}, the build says ${KXRA_RELEASE}"
!endif

!define KXRA_NAME "Kestrel secure drive"
!define KXRA_PUBLISHER "Kestrel"
!define KXRA_UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define KXRA_UNINSTALL_KEY "${KXRA_UNINSTALL_PARENT}\KestrelSecureDrive"
!define KXRA_MENU_FOLDER "Kestrel"
!define KXRA_MENU_LINK "${KXRA_NAME}.lnk"

Name "${KXRA_NAME} ${KXRA_VERSION}"
OutFile "${KXRA_OUTFILE}"
BrandingText "${KXRA_NAME} ${KXRA_VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${KXRA_VERSION}"
VIFileVersion "${KXRA_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${KXRA_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${KXRA_PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${KXRA_NAME} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${KXRA_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${KXRA_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${KXRA_PUBLISHER}"

; Per user or per machine: MultiUser's page and its /AllUsers and /CurrentUser switches.
; "Highest" lets an administrator choose either; a standard user installs for their own account.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR "${KXRA_NAME}"
!define MULTIUSER_USE_PROGRAMFILES64
; The uninstaller finds its mode from its own uninstall entry (below).
!define MULTIUSER_NOUNINSTALL
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ABORTWARNING
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString AskRemoveUserData ${LANG_ENGLISH} "Also remove your own data of the password tool?$\r$\n$\r$\n\
  - its copies in $APPDATA\KXRA$\r$\n\
  - your settings in HKEY_CURRENT_USER\Software\Kestrel (Software AutoRun, AutoLogin registrations)$\r$\n$\r$\n\
  Choose No to keep them for a later installation."
LangString AskRemoveUserData ${LANG_JAPANESE} "パスワードツールのユーザーデータも削除しますか?$\r$\n$\r$\n\
  - $APPDATA\KXRA にあるコピー$\r$\n\
  - HKEY_CURRENT_USER\Software\Kestrel の設定 (ソフトウェアオートラン、オートログインの登録)$\r$\n$\r$\n\
  後で再インストールする場合は [いいえ] を選んでください。"
LangString NeedsAdministrator ${LANG_ENGLISH} "${KXRA_NAME} was installed for every user of this computer: only an administrator can uninstall it."
LangString NeedsAdministrator ${LANG_JAPANESE} "${KXRA_NAME} はこのコンピューターのすべてのユーザーにインストールされています。アンインストールには管理者権限が必要です。"

Var RemoveUserData

Function .onInit
  ; MultiUser sets the mode's folder; a folder given with /D= wins.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

; SHCTX below is HKLM for every user and HKCU for one: MultiUser set the shell context.
Section "Programs" SecPrograms
  SectionIn RO
  ; A programs folder that did not exist yet (a new user's AppData\Local\Programs) is this
  ; installer's to remove again.
  ${GetParent} "$INSTDIR" $0
  StrCpy $1 0
  ${IfNot} ${FileExists} "$0\*.*"
    StrCpy $1 1
  ${EndIf}

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${KXRA_PROGRAMS}\VADEVODO.exe"
  File "${KXRA_PROGRAMS}\kxra.exe"
  File "${KXRA_PROGRAMS}\kxra-vdrive.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start-menu entry starts the installed password tool; the tool copies itself into
  ; the user's %APPDATA%\KXRA\PL<version> and runs from there, so the installed file stays
  ; as installed and a user without write access to Program Files runs it all the same.
  CreateDirectory "$SMPROGRAMS\${KXRA_MENU_FOLDER}"
  CreateShortCut "$SMPROGRAMS\${KXRA_MENU_FOLDER}\${KXRA_MENU_LINK}" "$INSTDIR\VADEVODO.exe" "" \
    "$INSTDIR\VADEVODO.exe" 0 SW_SHOWNORMAL "" "Unlock a Kestrel secure drive"

  ; So is an uninstall list the user's registry did not have yet.
  ClearErrors
  EnumRegKey $5 SHCTX "${KXRA_UNINSTALL_PARENT}" 0
  StrCpy $6 0
  ${If} ${Errors}
    StrCpy $6 1
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
  WriteRegStr SHCTX "${KXRA_UNINSTALL_KEY}" "DisplayName" "${KXRA_NAME}"
  WriteRegStr SHCTX "${KXRA_UNINSTALL_KEY}" "DisplayVersion" "${KXRA_VERSION}"
  WriteRegStr SHCTX "${KXRA_UNINSTALL_KEY}" "Publisher" "${KXRA_PUBLISHER}"
  WriteRegStr SHCTX "${KXRA_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\VADEVODO.exe,0"
  WriteRegStr SHCTX "${KXRA_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${KXRA_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${KXRA_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${KXRA_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${KXRA_UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${KXRA_UNINSTALL_KEY}" "EstimatedSize" $2
  ${If} $1 = 1
    WriteRegDWORD SHCTX "${KXRA_UNINSTALL_KEY}" "CreatedParentFolder" 1
  ${EndIf}
  ${If} $6 = 1
    WriteRegDWORD SHCTX "${KXRA_UNINSTALL_KEY}" "CreatedUninstallList" 1
  ${EndIf}
SectionEnd

; The mode of the installation is the root its uninstall entry is in: HKLM when that
; entry names this folder, else HKCU.
Function un.onInit
  ReadRegStr $0 HKLM "${KXRA_UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdministrator)" /SD IDOK
      SetErrorLevel 5 ; access denied
      Quit
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}

  StrCpy $RemoveUserData 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} "$0" "/RemoveUserData" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveUserData 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ReadRegDWORD $0 SHCTX "${KXRA_UNINSTALL_KEY}" "CreatedParentFolder"
  ReadRegDWORD $2 SHCTX "${KXRA_UNINSTALL_KEY}" "CreatedUninstallList"

  ; A program still running from here (kxra.exe watching a unit) goes at the next start.
  Delete /REBOOTOK "$INSTDIR\VADEVODO.exe"
  Delete /REBOOTOK "$INSTDIR\kxra.exe"
  Delete /REBOOTOK "$INSTDIR\kxra-vdrive.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Never recursive: whatever else someone put into the folder stays, and so the folder.
  RMDir /REBOOTOK "$INSTDIR"
  ${If} $0 = 1
    ${GetParent} "$INSTDIR" $1
    RMDir "$1"
  ${EndIf}

  Delete "$SMPROGRAMS\${KXRA_MENU_FOLDER}\${KXRA_MENU_LINK}"
  RMDir "$SMPROGRAMS\${KXRA_MENU_FOLDER}"
  DeleteRegKey SHCTX "${KXRA_UNINSTALL_KEY}"
  ${If} $2 = 1
    DeleteRegKey /IfEmpty SHCTX "${KXRA_UNINSTALL_PARENT}"
  ${EndIf}

  ; The user's own data, of the user who uninstalls, only when asked; the question
  ; defaults to No (and a silent uninstall keeps it unless /RemoveUserData says so).
  SetShellVarContext current
  ${If} $RemoveUserData = 0
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(AskRemoveUserData)" /SD IDNO IDNO keep_user_data
  ${EndIf}
  DetailPrint "Removing $APPDATA\KXRA and HKEY_CURRENT_USER\Software\Kestrel"
  RMDir /r /REBOOTOK "$APPDATA\KXRA"
  DeleteRegKey HKCU "Software\Kestrel"
  keep_user_data:
SectionEnd
