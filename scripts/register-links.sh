#!/usr/bin/env bash
# Registers this build of Lexaro as the opener of lexaro:// links (the links in the host's mails)
# for the current user: a desktop entry under ~/.local/share/applications, the default handler of
# x-scheme-handler/lexaro. Extra arguments (e.g. --options FILE) are passed on with every link.
set -euo pipefail
binary=$1
shift
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
# Each argument is quoted for the Exec key: inside double quotes, \, ", ` and $ are escaped, then
# every backslash is doubled once more and % written %%, as the desktop entry format wants.
quote() {
  local s=${1//%/%%}
  s=${s//\\/\\\\\\\\}
  s=${s//\"/\\\\\"}
  s=${s//\`/\\\\\`}
  s=${s//\$/\\\\\$}
  printf '"%s"' "$s"
}
exec_line="$(quote "$binary")"
for a in "$@"; do exec_line+=" $(quote "$a")"; done
cat > "$apps/lexaro-links.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Lexaro
Comment=Opens the links of Lexaro's mails
Exec=$exec_line --open-link %u
Terminal=false
NoDisplay=true
MimeType=x-scheme-handler/lexaro;
ENTRY
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$apps" >/dev/null 2>&1 || true
fi
xdg-mime default lexaro-links.desktop x-scheme-handler/lexaro
