; The tessel installer: makensis -DVERSION=<version> -DDEPLOY=<folder> -DOUTFILE=<setup.exe>
Unicode true
; A 64-bit installer for a 64-bit program: it also runs where Windows has no 32-bit layer.
Target amd64-unicode
Name "tessel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\tessel"
RequestExecutionLevel admin

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tessel"

Section "tessel"
    SetOutPath "$INSTDIR"
    File /r "${DEPLOY}/*"
    File "README.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\tessel"
    CreateShortcut "$SMPROGRAMS\tessel\tessel.lnk" "$INSTDIR\tessel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tessel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    MessageBox MB_OK "tessel runs yt-dlp to download and ffmpeg to convert. Put yt-dlp.exe, \
        ffmpeg.exe and ffprobe.exe in $INSTDIR, beside tessel.exe, or in a folder on PATH." /SD IDOK
SectionEnd

; Only what the installer put there goes: tools the user added beside tessel stay.
Section "Uninstall"
    Delete "$INSTDIR\tessel.exe"
    Delete "$INSTDIR\ts.png"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\Qt6Core.dll"
    Delete "$INSTDIR\Qt6Gui.dll"
    Delete "$INSTDIR\Qt6Widgets.dll"
    Delete "$INSTDIR\Qt6Network.dll"
    Delete "$INSTDIR\libgcc_s_seh-1.dll"
    Delete "$INSTDIR\libstdc++-6.dll"
    Delete "$INSTDIR\libwinpthread-1.dll"
    Delete "$INSTDIR\platforms\qwindows.dll"
    RMDir "$INSTDIR\platforms"
    Delete "$INSTDIR\styles\qwindowsvistastyle.dll"
    RMDir "$INSTDIR\styles"
    Delete "$INSTDIR\tls\qschannelbackend.dll"
    RMDir "$INSTDIR\tls"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\tessel\tessel.lnk"
    RMDir "$SMPROGRAMS\tessel"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
