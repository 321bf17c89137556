; The tessel installer:
;   makensis -DVERSION=<version> -DDEPLOY=<folder> -DOUTFILE=<setup.exe> -DICON=<ts.ico> tessel.nsi
Unicode true
; A 64-bit installer for a 64-bit program: it also runs where Windows has no 32-bit layer.
Target amd64-unicode
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinVer.nsh

Name "tessel ${VERSION}"
BrandingText "tessel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\tessel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tessel"
; A browser hands tessel an address as tessel:<address>.
!define SCHEME_KEY "Software\Classes\tessel"
; An update goes where the last install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The installing account may be another than the user's, so the tools folder is named, not
; resolved.
!define MUI_FINISHPAGE_TEXT "tessel downloads with yt-dlp and converts with ffmpeg, which do not \
    come with it. $\"Get yt-dlp and ffmpeg$\" on its Setting tab fetches them into your tools \
    folder, %USERPROFILE%\tessel\tools.$\r$\n$\r$\ntessel looks for them there first, then beside \
    tessel.exe, then on PATH."
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run tessel"
!define MUI_FINISHPAGE_RUN_FUNCTION RunTessel

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryChosen
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The uninstaller removes exactly what the installer packs, listed here from the same folder.
; No backslash in the command: makensis turns them into slashes here.
!tempfile INSTALLED
!system `cd "${DEPLOY}" && { \
    find . -type f | sort | sed 's|^[.]/||; s|.*|!insertmacro INSTALLED_FILE "&"|'; \
    find . -mindepth 1 -depth -type d | sed 's|^[.]/||; s|.*|!insertmacro INSTALLED_FOLDER "&"|'; \
    } >"${INSTALLED}"` = 0

; A running tessel's image keeps tessel.exe from being opened for writing, on Windows as under
; Wine; a rename would tell nothing, as Windows allows renaming a running program.
!macro TESSEL_CLOSED_FUNCTION un
    Function ${un}TesselClosed
        ${DoWhile} ${FileExists} "$INSTDIR\tessel.exe"
            ClearErrors
            FileOpen $0 "$INSTDIR\tessel.exe" a
            ${IfNot} ${Errors}
                FileClose $0
                ${Break}
            ${EndIf}
            ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "tessel is running. Close it, then press Retry." /SD IDCANCEL IDCANCEL`
                SetErrorLevel 2
                Quit
            ${EndIf}
        ${Loop}
    FunctionEnd
!macroend
!insertmacro TESSEL_CLOSED_FUNCTION ""
!insertmacro TESSEL_CLOSED_FUNCTION "un."

; A second copy in another folder would take over the uninstall entry and the Start menu link,
; and leave the first one's files with no way to remove them: another folder is refused while
; tessel is installed. $0 is the folder it is installed in when that is not $INSTDIR, else "".
Function InstalledElsewhere
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ; An entry whose folder is gone, removed by hand, holds nothing back.
    ${If} $0 == ""
    ${OrIfNot} ${FileExists} "$0\uninstall.exe"
        StrCpy $0 ""
        Return
    ${EndIf}
    GetFullPathName $1 "$0"
    GetFullPathName $2 "$INSTDIR"
    ; The same folder however it is written: the comparison ignores case, as Windows does.
    ${If} $1 == $2
        StrCpy $0 ""
    ${EndIf}
FunctionEnd

!define INSTALLED_ELSEWHERE "tessel is installed in $0 already. Install it there again, or \
    uninstall it first to install it into another folder."

Function DirectoryChosen
    Call InstalledElsewhere
    ${If} $0 != ""
        MessageBox MB_OK|MB_ICONEXCLAMATION "${INSTALLED_ELSEWHERE}"
        ; Back to the folder page.
        Abort
    ${EndIf}
FunctionEnd

; The installer runs elevated; explorer starts tessel as the desktop's user instead, so its
; settings and tools land in that user's profile, not the administrator's.
Function RunTessel
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\tessel.exe"'
FunctionEnd

Section "tessel"
    ; Installed for the machine, so its menu entry is for every user.
    SetShellVarContext all
    ; A silent install with /D= comes here without the folder page.
    Call InstalledElsewhere
    ${If} $0 != ""
        MessageBox MB_OK|MB_ICONEXCLAMATION "${INSTALLED_ELSEWHERE}" /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    Call TesselClosed
    SetOutPath "$INSTDIR"
    File /r "${DEPLOY}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\tessel"
    CreateShortcut "$SMPROGRAMS\tessel\tessel.lnk" "$INSTDIR\tessel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tessel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tessel.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "tessel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegStr HKLM "${SCHEME_KEY}" "" "URL:tessel address"
    WriteRegStr HKLM "${SCHEME_KEY}" "URL Protocol" ""
    WriteRegStr HKLM "${SCHEME_KEY}\DefaultIcon" "" "$INSTDIR\tessel.exe,0"
    WriteRegStr HKLM "${SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\tessel.exe" "%1"'
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Var left ; installed files still there after deleting

!macro INSTALLED_FILE path
    !searchreplace FILE "${path}" "/" "\"
    Delete "$INSTDIR\${FILE}"
    ${If} ${FileExists} "$INSTDIR\${FILE}"
        StrCpy $left "$left$\r$\n${FILE}"
    ${EndIf}
    !undef FILE
!macroend

; Emptied by the files' removal unless the user put something there.
!macro INSTALLED_FOLDER path
    !searchreplace FOLDER "${path}" "/" "\"
    RMDir "$INSTDIR\${FOLDER}"
    !undef FOLDER
!macroend

; Qt 6 and yt-dlp.exe run on Windows 10 from version 1809 (build 17763) on: an older system is
; told so before anything is written.
Function .onInit
    ${IfNot} ${AtLeastWin10}
    ${OrIfNot} ${AtLeastBuild} 17763
        MessageBox MB_OK|MB_ICONSTOP "tessel needs Windows 10 version 1809 or newer, or \
            Windows 11. This system is older: tessel would not start on it." /SD IDOK
        SetErrorLevel 3
        Quit
    ${EndIf}
FunctionEnd

; Asked before the confirm page, so the user closes tessel before choosing.
Function un.onInit
    Call un.TesselClosed
FunctionEnd

; Only what the installer put there goes: tools the user added beside tessel stay.
Section "Uninstall"
    SetShellVarContext all
    ; tessel may have been started while the confirm page was open.
    Call un.TesselClosed
    StrCpy $left ""
    !include "${INSTALLED}"
    ; The uninstaller and its entry stay, so the user can try again.
    ${If} $left != ""
        MessageBox MB_OK|MB_ICONSTOP "These files of tessel could not be removed:$left$\r$\n$\r$\n\
            Close every program that uses them, then uninstall again." /SD IDOK
        SetErrorLevel 2
        Abort "tessel was not removed completely."
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\tessel\tessel.lnk"
    RMDir "$SMPROGRAMS\tessel"
    DeleteRegKey HKLM "${SCHEME_KEY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
!delfile "${INSTALLED}"
