#!/usr/bin/env bash
# The desktop package installed into a scratch root beside LibreOffice Base: .odb files
# stay LibreOffice's, and the program is offered for them. What the desktop would say is
# asked of xdg-mime and gio, with the XDG folders pointed at the scratch root and the
# MIME cache rebuilt as dpkg's trigger does after an install, for a fresh user (no
# defaults list of their own).
#   mime_default_test.sh DEB_DIR
set -uo pipefail
debs=$1
for tool in xdg-mime gio update-desktop-database dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

odb=application/vnd.oasis.opendocument.database
root="$work/root"
applications="$root/usr/share/applications"
dpkg-deb -x "$debs"/tavrin-lumiq_*.deb "$root" || exit 1
# The MIME database itself is the system's.
mkdir -p "$work/system"
ln -s /usr/share/mime "$work/system/mime"

# Stand-ins for LibreOffice: its desktop entries as Debian and Flatpak install them, and
# the command they run (the desktop lists only entries whose program is there).
mkdir -p "$work/bin"
for program in libreoffice tavrin-lumiq; do
  printf '#!/bin/sh\n' >"$work/bin/$program"
  chmod +x "$work/bin/$program"
done
libreoffice_entry() {
  printf '[Desktop Entry]\nType=Application\nName=LibreOffice Base\nExec=libreoffice --base %%U\n'
  printf 'MimeType=%s;application/vnd.sun.xml.base;\nInitialPreference=5\n' "$odb"
}

export PATH="$work/bin:/usr/bin:/bin"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_DATA_DIRS="$root/usr/share:$work/system" XDG_CONFIG_DIRS="$work/etc/xdg"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
# No desktop session: xdg-mime's generic rules, gio's own.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID XDG_SESSION_DESKTOP

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
equals() {
  [[ "$1" == "$2" ]] || { echo "  got '$1', expected '$2'"; return 1; }
}
gio_default() { gio mime "$odb" | sed -n 's/^Default application for .*: //p'; }
gio_registered() { gio mime "$odb" | sed -n '/^Registered applications:/,/^Recommended/p' | grep -q "^[[:space:]]*$1\$"; }
refresh() { update-desktop-database "$applications"; }

echo "== installed beside LibreOffice from Debian"
libreoffice_entry >"$applications/libreoffice-base.desktop"
refresh
check "xdg-mime names LibreOffice the default" equals "$(xdg-mime query default "$odb")" libreoffice-base.desktop
check "gio names LibreOffice the default" equals "$(gio_default)" libreoffice-base.desktop
check "gio offers the program under Open With" gio_registered tavrin-lumiq.desktop
check "the package sets no defaults" \
  test -z "$(find "$root" \( -name mimeapps.list -o -name '*-mimeapps.list' -o -name defaults.list \))"

echo "== beside a LibreOffice of Flatpak's naming"
rm "$applications/libreoffice-base.desktop"
libreoffice_entry >"$applications/org.libreoffice.LibreOffice.base.desktop"
refresh
check "xdg-mime names LibreOffice the default" equals "$(xdg-mime query default "$odb")" org.libreoffice.LibreOffice.base.desktop
check "gio names LibreOffice the default" equals "$(gio_default)" org.libreoffice.LibreOffice.base.desktop

echo "== without LibreOffice"
rm "$applications/org.libreoffice.LibreOffice.base.desktop"
refresh
check "the program is the one left for .odb files" equals "$(gio_default)" tavrin-lumiq.desktop

exit $((failures > 0))
