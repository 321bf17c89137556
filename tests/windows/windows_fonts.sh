#!/usr/bin/env bash
# Gives the Wine prefix in WINEPREFIX the font Windows draws its windows' text in, Tahoma, from
# Wine's own fonts (Debian's fonts-wine, which scripts/windows installs). Wine draws with them
# itself but lists none to a program: Qt's FreeType engine then took the first family, by name,
# of whatever fonts the machine had installed (DejaVu's on a fresh machine, URW's serif C059
# once ImageMagick had brought fonts-urw-base35), and the window's size with it.
#   tests/windows/windows_fonts.sh
set -euo pipefail
fonts=$WINEPREFIX/drive_c/windows/Fonts
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
mkdir -p "$fonts"
for font in 'Tahoma:tahoma.ttf' 'Tahoma Bold:tahomabd.ttf'; do
    cp /usr/share/wine/fonts/"${font#*:}" "$fonts/"
    wine reg add "$key" /v "${font%%:*} (TrueType)" /t REG_SZ /d "${font#*:}" /f >/dev/null
done
