#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (no errors allowed) and, as root, installs
# it with dpkg, checks that it becomes the solvarinde: handler, and removes it again.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb="$(ls "$work"/solvarinde-meet_*.deb)"
echo "built $(basename "$deb")"

lintian --no-tag-display-limit "$deb" > "$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -q '^E: ' "$work/lintian.txt"; then
    echo "lintian reports errors" >&2
    exit 1
fi

if [ "$(id -u)" -ne 0 ] || [ -z "${CI:-}${SOLVARINDE_INSTALL_DEB:-}" ]; then
    echo "not installing (needs root, and CI or SOLVARINDE_INSTALL_DEB set)"
    exit 0
fi
if dpkg-query -W solvarinde-meet >/dev/null 2>&1; then
    echo "solvarinde-meet is already installed on this machine; not touching it" >&2
    exit 1
fi
trap 'dpkg -r solvarinde-meet >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb"
test -x /usr/bin/solvarinde-meet
desktop="$(dpkg -L solvarinde-meet | grep '^/usr/share/applications/.*\.desktop$')"
update-desktop-database /usr/share/applications
grep -q "x-scheme-handler/solvarinde=.*$(basename "$desktop")" /usr/share/applications/mimeinfo.cache
echo "installed: $(basename "$desktop") handles x-scheme-handler/solvarinde"
dpkg -r solvarinde-meet >/dev/null
echo "removed"
