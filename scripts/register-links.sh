#!/usr/bin/env bash
# Registers this build of Lexaro for the current user: a launcher in the applications menu with the
# app's icon, and the opener of lexaro:// links (the links in the host's mails), the default handler
# of x-scheme-handler/lexaro; desktop entries under $XDG_DATA_HOME/applications. Extra arguments
# (e.g. --options FILE) are passed on with every start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$1
shift
data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
icons="$data/icons/hicolor/scalable/apps"
mkdir -p "$apps" "$icons"
cp "$root/resources/lexaro.svg" "$icons/lexaro.svg"
# Each argument for the Exec key. xdg-open without a desktop environment splits the line at spaces
# and keeps any quotes, so an argument of plain characters stands bare; any other is quoted as the
# desktop entry format wants: inside double quotes, \, ", ` and $ are escaped, then every backslash
# is doubled once more and % written %%.
quote() {
  if [[ $1 =~ ^[A-Za-z0-9_@+=:,./-]+$ ]]; then
    printf '%s' "$1"
    return
  fi
  local s=${1//%/%%}
  s=${s//\\/\\\\\\\\}
  s=${s//\"/\\\\\"}
  s=${s//\`/\\\\\`}
  s=${s//\$/\\\\\$}
  printf '"%s"' "$s"
}
exec_line="$(quote "$binary")"
for a in "$@"; do exec_line+=" $(quote "$a")"; done
cat > "$apps/lexaro.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Lexaro
GenericName=Word Game
Comment=A live multiplayer word game
Exec=$exec_line
Icon=lexaro
Terminal=false
Categories=Game;
ENTRY
cat > "$apps/lexaro-links.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Lexaro
Comment=Opens the links of Lexaro's mails
Exec=$exec_line --open-link %u
Icon=lexaro
Terminal=false
NoDisplay=true
MimeType=x-scheme-handler/lexaro;
ENTRY
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$apps" >/dev/null 2>&1 || true
fi
xdg-mime default lexaro-links.desktop x-scheme-handler/lexaro
