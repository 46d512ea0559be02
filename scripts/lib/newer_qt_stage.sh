# The stage on a newer Qt: Debian 13 ("trixie", Qt 6.8) in a chroot kept in a cache folder
# outside the clone. The program is built there from this checkout, warnings as errors, and the
# unit, URL and end-to-end tests run as in the main stage.
# shellcheck shell=bash

NEWER_QT_SUITE=trixie
NEWER_QT_MIRROR="${NEWER_QT_MIRROR:-http://deb.debian.org/debian}"
NEWER_QT_CACHE="${NEWER_QT_CACHE:-/var/cache/solvarinde-meet}"
# What the chroot needs on top of the minimal base: the build and test packages of the main
# stage, less the fuzzing toolchain.
NEWER_QT_PACKAGES=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" ca-certificates)

# The chroot's folder: named by the package list, so a changed list makes a new root.
newer_qt_root() {
    local key
    key="$(printf '%s\n' "$NEWER_QT_SUITE" "$NEWER_QT_MIRROR" "${NEWER_QT_PACKAGES[@]}" |
        sort | sha256sum | cut -c1-12)"
    echo "$NEWER_QT_CACHE/$NEWER_QT_SUITE-$key"
}

_newer_qt_mounts=()

# Mounts `what` (a device name or a folder to bind) of `type` at `where`, and remembers it.
_newer_qt_mount() {
    local where="$1"
    shift
    mkdir -p "$where"
    mount "$@" "$where"
    _newer_qt_mounts+=("$where")
}

newer_qt_unmount_all() {
    local index
    for ((index = ${#_newer_qt_mounts[@]} - 1; index >= 0; index--)); do
        umount "${_newer_qt_mounts[index]}" 2>/dev/null || umount -l "${_newer_qt_mounts[index]}"
    done
    _newer_qt_mounts=()
}

# Undoes the mounts that a run which was killed left inside a root.
_newer_qt_unmount_leftovers() {
    local root="$1" mounted
    while read -r mounted; do
        umount -l "$mounted"
    done < <(awk -v root="$root/" 'index($2 "/", root) == 1 { print $2 }' /proc/self/mounts |
        sort -r)
}

# Removes a root, never through a mount: through a bound /dev or checkout it would remove the
# host's files.
_newer_qt_remove() {
    _newer_qt_unmount_leftovers "$1"
    rm -rf --one-file-system "$1"
}

_newer_qt_mount_system() {
    local root="$1"
    _newer_qt_mount "$root/proc" -t proc proc
    _newer_qt_mount "$root/dev" --bind /dev
    _newer_qt_mount "$root/dev/pts" --bind /dev/pts
    _newer_qt_mount "$root/dev/shm" -t tmpfs -o mode=1777 shm
}

# Makes the root if the cache has none for this package list: a minimal base, then the
# packages. A root is used only once it is complete; a half-made one is thrown away.
newer_qt_make_root() {
    local root="$1"
    if [ -e "$root/.complete" ]; then
        echo "Using the Debian $NEWER_QT_SUITE root in $root"
        return 0
    fi
    local partial="$root.partial"
    _newer_qt_remove "$partial"
    mkdir -p "$NEWER_QT_CACHE"
    echo "Making a Debian $NEWER_QT_SUITE root in $root"
    local started="$SECONDS"
    debootstrap --variant=minbase "$NEWER_QT_SUITE" "$partial" "$NEWER_QT_MIRROR" >/dev/null
    _newer_qt_mount_system "$partial"
    chroot "$partial" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive chroot "$partial" apt-get install -y -qq \
        --no-install-recommends "${NEWER_QT_PACKAGES[@]}" >/dev/null
    chroot "$partial" apt-get clean
    newer_qt_unmount_all
    # Older roots of other package lists are of no more use.
    local old
    for old in "$NEWER_QT_CACHE/$NEWER_QT_SUITE"-*; do
        if [ "$old" != "$partial" ] && [ -d "$old" ]; then
            _newer_qt_remove "$old"
        fi
    done
    touch "$partial/.complete"
    mv "$partial" "$root"
    echo "Made the Debian $NEWER_QT_SUITE root in $((SECONDS - started)) s"
}

# Where the test command compiles through its cache (compiler_cache.sh), the root gets a folder
# of it for its own release's compiler. newer_qt_mount_compiler_cache ROOT mounts it (not in a
# subshell, so that it is undone with the other mounts); newer_qt_compiler_cache_environment
# SOURCE prints the variables for `env` inside. Both do nothing without the cache.
_newer_qt_compiler_cache_dir() {
    echo "${CCACHE_DIR:-}/$NEWER_QT_SUITE"
}

newer_qt_mount_compiler_cache() {
    if [ -n "${COMPILER_CACHE_ON:-}" ]; then
        local cache
        cache="$(_newer_qt_compiler_cache_dir)"
        mkdir -p "$cache"
        _newer_qt_mount "$1$cache" --bind "$cache"
    fi
}

newer_qt_compiler_cache_environment() {
    if [ -n "${COMPILER_CACHE_ON:-}" ]; then
        compiler_cache_environment "$1" |
            sed "s|^CCACHE_DIR=.*|CCACHE_DIR=$(_newer_qt_compiler_cache_dir)|"
    fi
}

# run_newer_qt_stage SOURCE PORT [CTEST ARGUMENTS...]
run_newer_qt_stage() {
    local source="$1" port="$2"
    shift 2
    if [ "$(id -u)" -ne 0 ]; then
        echo "Skipping the Qt 6.8 stage: it needs root for chroot and mount."
        return 0
    fi
    ensure_packages debootstrap
    local root
    root="$(newer_qt_root)"
    trap 'newer_qt_unmount_all' EXIT
    trap 'newer_qt_unmount_all; exit 130' INT
    trap 'newer_qt_unmount_all; exit 143' TERM
    newer_qt_make_root "$root" || return 1

    _newer_qt_unmount_leftovers "$root"
    _newer_qt_mount_system "$root"
    # The checkout at the same path inside, so the build folder's paths hold on both sides.
    _newer_qt_mount "$root$source" --bind "$source"
    newer_qt_mount_compiler_cache "$root"
    local cache=()
    mapfile -t cache < <(newer_qt_compiler_cache_environment "$source")
    local build="$source/build/qt6.8"
    local status=0
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        "${cache[@]}" bash -euo pipefail -c '
            source="$1" build="$2" port="$3"
            shift 3
            echo "Qt $(dpkg-query -W -f="\${Version}" qt6-base-dev) on Debian $(cat /etc/debian_version)"
            cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
                -DSERVICE_BASE_URL="http://127.0.0.1:$port" -DPython3_EXECUTABLE=/usr/bin/python3 \
                >/dev/null
            cmake --build "$build" -j "$(nproc)"
            export QTWEBENGINE_DISABLE_SANDBOX=1 E2E_SERVICE_PORT="$port"
            status=0
            ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" || status=$?
            # And the tray of the wayland stage, under a headless sway, as on Qt 6.4. Not yet its
            # activation cases: under the sway 1.10 of Debian 13 the window does not take the
            # focus for the token it is given. Nor screen sharing: it passes there, but once in
            # four runs the keys typed to answer the question were lost.
            E2E_DESKTOP=wayland ctest --test-dir "$build" --output-on-failure \
                -R "^e2e_test_tray_host$" "$@" || status=$?
            exit "$status"
        ' stage "$source" "$build" "$port" "$@" || status=$?
    newer_qt_unmount_all
    trap - EXIT INT TERM
    return "$status"
}
