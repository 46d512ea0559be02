# The benchmarks on a newer Qt: scripts/bench run inside Debian 13 ("trixie", Qt 6.8), in an
# overlay on the root of the test command's Qt 6.8 stage. The overlay's own layer takes what
# only the benchmarks install (chromium, Google Benchmark); it is kept beside the root, so the
# root stays as its package list makes it, and it goes when the root is made anew.
# shellcheck shell=bash

# run_newer_qt_bench SOURCE [BENCH ARGUMENTS...]
run_newer_qt_bench() {
    local source="$1"
    shift
    if [ "$(id -u)" -ne 0 ]; then
        echo "scripts/bench --newer-qt needs root, for chroot and mount" >&2
        return 2
    fi
    ensure_packages debootstrap
    local root layer
    root="$(newer_qt_root)"
    layer="$root.bench-layer"
    trap 'newer_qt_unmount_all' EXIT
    trap 'newer_qt_unmount_all; exit 130' INT
    trap 'newer_qt_unmount_all; exit 143' TERM
    newer_qt_make_root "$root" || return 1

    _newer_qt_unmount_leftovers "$layer"
    mkdir -p "$layer/upper" "$layer/work"
    local merged="$layer/merged"
    _newer_qt_mount "$merged" -t overlay overlay \
        -o "lowerdir=$root,upperdir=$layer/upper,workdir=$layer/work"
    _newer_qt_mount_system "$merged"
    # The checkout at the same path inside; the build gets a folder of its own.
    _newer_qt_mount "$merged$source" --bind "$source"
    local status=0
    chroot "$merged" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        SOLVARINDE_BENCH_BUILD="$source/build/bench-qt6.8" \
        bash "$source/scripts/bench" "$@" || status=$?
    newer_qt_unmount_all
    trap - EXIT INT TERM
    return "$status"
}
