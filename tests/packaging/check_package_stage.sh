#!/usr/bin/env bash
# The package stage's purge row passes only when the install and the purge both ran and left
# nothing behind. Each case runs the stage's own row on a root folder of its own, with apt-get and
# dpkg-query played by a fake that behaves as they do there: an install puts the package's files
# in place and records it as installed, a purge takes them away again (or, where the case says
# so, leaves one behind or fails). Without root, chroot or a package.
set -euo pipefail
source_dir="$1"
# shellcheck source=/dev/null
source "$source_dir/scripts/lib/package_stage.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# How the fake apt-get behaves in this case: ok, install-fails, purge-leaves-a-file,
# purge-fails, install-records-nothing.
fake_case=ok

# Stands in for chroot COPY env ... apt-get/dpkg-query: what they do to the root, as root.
# shellcheck disable=SC2317  # called by the stage's functions
_package_in_root() {
    local copy="$1" state
    shift
    state="$copy/var/lib/dpkg/fake-status"
    case "$1 $2" in
        "apt-get install")
            if [ "$fake_case" = install-fails ]; then
                echo "E: Unsupported file /tmp/solvarinde-meet.deb given on commandline"
                return 100
            fi
            mkdir -p "$copy/usr/bin" "$copy/usr/share/applications" "$copy/etc/xdg/autostart"
            echo program >"$copy/usr/bin/solvarinde-meet"
            echo entry >"$copy/usr/share/applications/solvarinde-meet.desktop"
            if [ "$fake_case" != install-records-nothing ]; then
                echo "ii " >"$state"
            fi
            ;;
        "apt-get purge")
            if [ "$fake_case" = purge-fails ]; then
                echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"
                return 100
            fi
            rm -f "$copy/usr/bin/solvarinde-meet" "$copy/usr/share/applications/solvarinde-meet.desktop"
            if [ "$fake_case" = purge-leaves-a-file ]; then
                echo left >"$copy/etc/xdg/autostart/solvarinde-meet.desktop"
            fi
            rmdir "$copy/etc/xdg/autostart" 2>/dev/null || true
            rm -f "$state"
            ;;
        "dpkg-query -W")
            if [ -f "$state" ]; then
                printf '%s' "$(cat "$state")"
            else
                echo "dpkg-query: no packages found matching solvarinde-meet" >&2
                return 1
            fi
            ;;
        *)
            echo "unexpected command in the root: $*" >&2
            return 2
            ;;
    esac
}

status=0
# case | the row's result
while IFS='|' read -r fake_case expected; do
    copy="$work/$fake_case"
    # A root as a minimal base has it: the folders are there before the package.
    mkdir -p "$copy/tmp" "$copy/var/lib/dpkg" "$copy/usr/share/doc/base-files" "$copy/etc/xdg" \
        "$copy/usr/bin" "$copy/usr/share/applications"
    echo base >"$copy/usr/share/doc/base-files/copyright"
    _package_failed=0
    row="$(_package_check_purge deb12 "$copy" solvarinde-meet.deb || true)"
    result="$(head -n 1 <<<"$row" | awk '{print $(NF-2)}')"
    if [ "$result" != "$expected" ] || [ "$(head -n 1 <<<"$row" | cut -c8-65 | sed 's/ *$//')" \
        != "$PACKAGE_PURGE_CHECK" ]; then
        echo "$fake_case: the purge row should be $expected:" >&2
        echo "$row" >&2
        status=1
    else
        echo "$fake_case: $result"
    fi
done <<'CASES'
ok|pass
install-fails|FAIL
install-records-nothing|FAIL
purge-fails|FAIL
purge-leaves-a-file|FAIL
CASES
exit "$status"
