# The package stage: builds the Debian 12 and 13 packages (scripts/package's builds) and checks
# each in a clean root of its release, as a person installs it: lintian, the desktop entry and
# metainfo validators, `apt-get install --no-install-recommends`, the URL-scheme handler in the
# MIME cache, a start as an ordinary user with the engine's sandbox on, the AppArmor profile,
# and a purge that leaves nothing behind. One table of pass/fail rows per release.
# The packages checked are test builds for the loopback fake service, so that the start can load
# its page: they differ from the real ones only in the service address compiled in, and skip
# the unit tests that the main stage has run (scripts/package builds the real ones, with them).
# Needs packages.sh, newer_qt_stage.sh and debian_packages.sh sourced before.
# shellcheck shell=bash

# What apt and dpkg keep of their own, left out of the before/after comparison of a purge.
PACKAGE_STATE_PATHS=(./var/lib/apt ./var/cache/apt ./var/lib/dpkg ./var/log ./var/cache/debconf
                     ./var/cache/ldconfig ./tmp ./run)

# A clean root: a minimal base and the desktop database tool, which every desktop has and
# whose trigger makes the MIME cache.
PACKAGE_CLEAN_ROOT_PACKAGES=(desktop-file-utils)

_package_pids=()  # processes started here: ended on exit
_package_work=""  # the folder of this run's root copies
_package_failed=0

_package_cleanup() {
    local pid
    for pid in "${_package_pids[@]}"; do
        _package_end_tree "$pid"
    done
    _package_pids=()
    newer_qt_unmount_all
    if [ -n "${_package_build_root:-}" ]; then
        _newer_qt_unmount_leftovers "$_package_build_root"
    fi
    if [ -n "$_package_work" ]; then
        _newer_qt_remove "$_package_work"
        _package_work=""
    fi
}

# The process ids below PID (children first, then theirs).
_package_descendants() {
    local pid="$1" child
    for child in $(ps -o pid= --ppid "$pid"); do
        echo "$child"
        _package_descendants "$child"
    done
}

# Ends PID and every process below it.
_package_end_tree() {
    local pid="$1" all
    all="$(_package_descendants "$pid")"
    # shellcheck disable=SC2086
    kill -KILL "$pid" $all 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# A row of the release's table; a failed row prints what went wrong below it.
_package_row() {
    local release="$1" check="$2" result="$3" started="$4" detail="${5:-}"
    printf '%-6s %-58s %-4s %4d s\n' "$release" "$check" "$result" "$((SECONDS - started))"
    if [ "$result" != pass ]; then
        _package_failed=1
        if [ -n "$detail" ]; then
            printf '%s\n' "$detail" | head -n 30 | sed 's/^/       | /'
        fi
    fi
}

# Rows of checks that did not run because what they depend on failed: each a failure, so that a
# check never passes without having tested anything.
_package_not_run() {
    local release="$1" started="$2" reason="$3"
    shift 3
    local check
    for check in "$@"; do
        _package_row "$release" "$check" FAIL "$started" "not run: $reason"
    done
}

# Runs a command in the release's own tools: this system for Debian 12, the build root for 13.
_package_tools() {
    local release="$1"
    shift
    if [ "$release" = deb12 ]; then
        "$@"
    else
        chroot "$_package_build_root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root LANG=C.UTF-8 "$@"
    fi
}

# A fresh copy of the release's clean root, with the system mounts and apt's download folder
# (kept across runs, so each package is fetched once). Sets _package_copy; not in a subshell,
# so that its mounts are undone with the others.
_package_fresh_root() {
    local release="$1" name="$2" suite clean copy archives
    suite="$(package_suite "$release")"
    # Made already (run_package_stage): only its name here.
    clean="$(package_root clean "$suite" "${PACKAGE_CLEAN_ROOT_PACKAGES[@]}" 2>/dev/null)" || return 1
    copy="$_package_work/$release-$name"
    cp -a "$clean" "$copy"
    archives="$PACKAGE_CACHE/archives/$suite"
    mkdir -p "$archives/partial"
    _newer_qt_mount_system "$copy"
    _newer_qt_mount "$copy/var/cache/apt/archives" --bind "$archives"
    _package_copy="$copy"
}

_package_in_root() {
    local copy="$1"
    shift
    chroot "$copy" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# Every file and folder of a root but apt's and dpkg's own state.
_package_snapshot() {
    local copy="$1" prune=() path
    for path in "${PACKAGE_STATE_PATHS[@]}"; do
        prune+=(-path "$path" -prune -o)
    done
    (cd "$copy" && find . -xdev "${prune[@]}" -print | sort)
}

# Starts the test build as an ordinary user under bwrap (its own user namespace, user id 1000,
# a clean environment: the sandbox stays on), waits for the service page to load (the engine
# asks for the site's icon once the renderer has the document), and compares the renderer's
# user namespace with the program's.
_package_check_start() {
    local release="$1" copy="$2" display="$3" service_log="$4" started="$SECONDS"
    local requests_before
    requests_before="$(grep -c '^GET /favicon.ico ' "$service_log" || true)"
    bwrap --bind "$copy" / --proc /proc --dev /dev --tmpfs /dev/shm --tmpfs /tmp \
        --ro-bind /tmp/.X11-unix /tmp/.X11-unix --tmpfs /home --dir /home/user \
        --unshare-user --uid 1000 --gid 1000 --die-with-parent --clearenv \
        --setenv PATH /usr/bin:/bin --setenv HOME /home/user --setenv LANG C.UTF-8 \
        --setenv DISPLAY "$display" --perms 0700 --dir /tmp/runtime \
        --setenv XDG_RUNTIME_DIR /tmp/runtime \
        /usr/bin/solvarinde-meet >"$_package_work/$release-start.log" 2>&1 &
    local sandbox=$!
    _package_pids+=("$sandbox")
    local loaded=""
    local deadline=$((SECONDS + 90))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$sandbox" 2>/dev/null; do
        if [ "$(grep -c '^GET /favicon.ico ' "$service_log" || true)" -gt "$requests_before" ]; then
            loaded=yes
            break
        fi
        sleep 0.2
    done
    # The program, and a renderer: the engine's zygote forks renderers, which keep its
    # command line, so a renderer is a zygote process whose parent is one too.
    local program="" renderer="" pid parent
    for pid in $(_package_descendants "$sandbox"); do
        case "$(ps -o args= -p "$pid")" in
            /usr/bin/solvarinde-meet*) program="$pid" ;;
            *QtWebEngineProcess*--type=zygote*)
                parent="$(ps -o ppid= -p "$pid" | tr -d ' ')"
                if ps -o args= -p "$parent" | grep -q -- '--type=zygote'; then
                    renderer="$pid"
                fi
                ;;
        esac
    done
    if [ -n "$loaded" ]; then
        _package_row "$release" "${PACKAGE_START_CHECKS[0]}" pass "$started"
    else
        _package_row "$release" "${PACKAGE_START_CHECKS[0]}" FAIL \
            "$started" "$(cat "$_package_work/$release-start.log")"
    fi
    started="$SECONDS"
    local program_ns="" renderer_ns=""
    if [ -n "$program" ] && [ -n "$renderer" ]; then
        program_ns="$(readlink "/proc/$program/ns/user")"
        renderer_ns="$(readlink "/proc/$renderer/ns/user")"
    fi
    if [ -n "$program_ns" ] && [ -n "$renderer_ns" ] && [ "$program_ns" != "$renderer_ns" ]; then
        _package_row "$release" "${PACKAGE_START_CHECKS[1]}" pass "$started"
    else
        _package_row "$release" "${PACKAGE_START_CHECKS[1]}" FAIL \
            "$started" "program $program ($program_ns), renderer $renderer ($renderer_ns)"
    fi
    _package_end_tree "$sandbox"
}

PACKAGE_PURGE_CHECK="apt-get purge: no file left behind"
PACKAGE_REINSTALL_CHECK="apt-get install again after the purge"
PACKAGE_START_CHECKS=("started as user 1000 under bwrap: the page loads"
                      "sandbox on: the renderer has its own user namespace")

# The purge row, in the root COPY that has the package's dependencies and the package NAME in its
# /tmp: every file and folder but apt's and dpkg's own state is the same before the install and
# after the purge. It passes only when the install and the purge both ran and the package is
# gone; an install that failed leaves the root unchanged, and says nothing of the purge. Returns
# non-zero when the row failed.
_package_check_purge() {
    local release="$1" copy="$2" name="$3" started="$SECONDS"
    local before after left output state
    before="$(_package_snapshot "$copy")"
    if ! output="$(_package_in_root "$copy" apt-get install -y -q --no-install-recommends \
        "/tmp/$name" 2>&1)"; then
        _package_not_run "$release" "$started" \
            "the install before it failed: $(tail -n 20 <<<"$output")" "$PACKAGE_PURGE_CHECK"
        return 1
    fi
    # shellcheck disable=SC2016
    state="$(_package_in_root "$copy" dpkg-query -W -f '${db:Status-Abbrev}' solvarinde-meet \
        2>/dev/null)" || true
    if [ "$state" != "ii " ]; then
        _package_not_run "$release" "$started" \
            "the package is not installed after its install (dpkg: '$state')" \
            "$PACKAGE_PURGE_CHECK"
        return 1
    fi
    if ! output="$(_package_in_root "$copy" apt-get purge -y -q solvarinde-meet 2>&1)"; then
        _package_row "$release" "$PACKAGE_PURGE_CHECK" FAIL "$started" \
            "the purge failed: $(tail -n 20 <<<"$output")"
        return 1
    fi
    after="$(_package_snapshot "$copy")"
    left="$(diff <(echo "$before") <(echo "$after") | grep '^[<>]' || true)"
    # shellcheck disable=SC2016
    state="$(_package_in_root "$copy" dpkg-query -W -f '${db:Status-Abbrev}' solvarinde-meet \
        2>/dev/null)" || true
    if [ -n "$left" ]; then
        _package_row "$release" "$PACKAGE_PURGE_CHECK" FAIL "$started" "$left"
        return 1
    fi
    if [ "$state" = "ii " ]; then
        _package_row "$release" "$PACKAGE_PURGE_CHECK" FAIL "$started" \
            "the package is still installed after the purge"
        return 1
    fi
    _package_row "$release" "$PACKAGE_PURGE_CHECK" pass "$started"
}

# The table of one release: $1 the release, $2 its package.
_package_check_release() {
    local release="$1" deb="$2" started output
    local files
    files="$(dirname "$deb")/.files"
    rm -rf "$files"
    dpkg-deb -x "$deb" "$files"

    # Lint and validate with the release's own tools, which see the files at the same path.
    started="$SECONDS"
    # A lintian that did not run (or stopped on an error of its own) reports no tag either: only
    # its success with no error or warning passes.
    local linted=0
    output="$(_package_tools "$release" lintian --tag-display-limit 0 "$deb" \
        "$(dirname "$deb")"/solvarinde-meet-dbgsym_*.deb 2>&1)" || linted=$?
    if [ "$linted" -eq 0 ] && ! grep -q '^[EW]: ' <<<"$output"; then
        _package_row "$release" "lintian: no errors, no warnings" pass "$started"
    else
        _package_row "$release" "lintian: no errors, no warnings" FAIL "$started" "$output"
    fi
    started="$SECONDS"
    if output="$(_package_tools "$release" desktop-file-validate \
        "$files"/usr/share/applications/*.desktop 2>&1)" && [ -z "$output" ]; then
        _package_row "$release" "desktop-file-validate" pass "$started"
    else
        _package_row "$release" "desktop-file-validate" FAIL "$started" "$output"
    fi
    started="$SECONDS"
    if output="$(_package_tools "$release" appstreamcli validate --no-net \
        "$files"/usr/share/metainfo/*.metainfo.xml 2>&1)"; then
        _package_row "$release" "appstreamcli validate --no-net" pass "$started"
    else
        _package_row "$release" "appstreamcli validate --no-net" FAIL "$started" "$output"
    fi
    started="$SECONDS"
    if [ "$release" = deb12 ]; then
        if [ ! -e "$files/etc/apparmor.d" ]; then
            _package_row "$release" "no AppArmor profile (the 3.0 parser rejects it)" pass \
                "$started"
        else
            _package_row "$release" "no AppArmor profile (the 3.0 parser rejects it)" FAIL \
                "$started" "$(ls -R "$files/etc/apparmor.d")"
        fi
    elif output="$(_package_tools "$release" apparmor_parser --skip-kernel-load --skip-cache \
        "$files/etc/apparmor.d/solvarinde-meet" 2>&1)"; then
        _package_row "$release" "apparmor_parser --skip-kernel-load accepts the profile" pass \
            "$started"
    else
        _package_row "$release" "apparmor_parser --skip-kernel-load accepts the profile" FAIL \
            "$started" "$output"
    fi

    # Install and the handler: the package itself in a clean root.
    started="$SECONDS"
    local copy name
    _package_fresh_root "$release" install || return 1
    copy="$_package_copy"
    name="$(basename "$deb")"
    cp "$deb" "$copy/tmp/$name"
    local installed=yes
    if output="$(_package_in_root "$copy" apt-get install -y -q --no-install-recommends \
        "/tmp/$name" 2>&1)"; then
        _package_row "$release" "apt-get install --no-install-recommends into a clean root" \
            pass "$started"
    else
        installed=
        _package_row "$release" "apt-get install --no-install-recommends into a clean root" \
            FAIL "$started" "$(tail -n 20 <<<"$output")"
    fi
    started="$SECONDS"
    if [ -z "$installed" ]; then
        _package_not_run "$release" "$started" "the install failed" \
            "x-scheme-handler/solvarinde in mimeinfo.cache"
    elif grep -q '^x-scheme-handler/solvarinde=.*\.desktop' \
        "$copy/usr/share/applications/mimeinfo.cache" 2>/dev/null; then
        _package_row "$release" "x-scheme-handler/solvarinde in mimeinfo.cache" pass "$started"
    else
        _package_row "$release" "x-scheme-handler/solvarinde in mimeinfo.cache" FAIL "$started" \
            "$(cat "$copy/usr/share/applications/mimeinfo.cache" 2>&1)"
    fi
    newer_qt_unmount_all

    # Purge, then the start, in another clean root that has the dependencies first: what is
    # left after the purge is then the package's own doing, not its dependencies'.
    started="$SECONDS"
    _package_fresh_root "$release" start || return 1
    copy="$_package_copy"
    cp "$deb" "$copy/tmp/$name"
    if ! output="$(_package_in_root "$copy" apt-get satisfy -y -q --no-install-recommends \
        "$(dpkg-deb -f "$deb" Depends)" 2>&1)"; then
        _package_row "$release" "the dependencies install" FAIL "$started" \
            "$(tail -n 20 <<<"$output")"
        _package_not_run "$release" "$started" "the dependencies did not install" \
            "$PACKAGE_PURGE_CHECK" "$PACKAGE_REINSTALL_CHECK" "${PACKAGE_START_CHECKS[@]}"
        newer_qt_unmount_all
        return 0
    fi
    _package_check_purge "$release" "$copy" "$name" || true

    # The start: the package installed again after its purge.
    started="$SECONDS"
    if ! output="$(_package_in_root "$copy" apt-get install -y -q --no-install-recommends \
        "/tmp/$name" 2>&1)"; then
        _package_row "$release" "$PACKAGE_REINSTALL_CHECK" FAIL "$started" \
            "$(tail -n 20 <<<"$output")"
        _package_not_run "$release" "$started" "the install again after the purge failed" \
            "${PACKAGE_START_CHECKS[@]}"
        newer_qt_unmount_all
        return 0
    fi
    _package_check_start "$release" "$copy" "$_package_display" "$_package_service_log"
    newer_qt_unmount_all
}

# run_package_stage SOURCE PORT
run_package_stage() {
    local source="$1" port="$2"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Skipping the package stage: it needs root for debootstrap, chroot and mount."
        return 0
    fi
    local build_depends
    mapfile -t build_depends < <(package_build_depends "$source")
    ensure_packages build-essential "${build_depends[@]}" "${PACKAGE_PACKAGES[@]}" xvfb lintian \
        desktop-file-utils appstream procps
    _package_failed=0
    trap '_package_cleanup' EXIT
    trap '_package_cleanup; exit 130' INT
    trap '_package_cleanup; exit 143' TERM

    local release started="$SECONDS"
    local packages="$source/build/packages"
    _package_build_root="$(package_build_root "$source")" || return 1
    package_build_all "$source" -loopback "http://127.0.0.1:$port" deb12 deb13 || return 1
    echo "Built the packages in $((SECONDS - started)) s"
    # The clean roots made (once) before any mount: making one undoes the mounts it knows of.
    package_root clean bookworm "${PACKAGE_CLEAN_ROOT_PACKAGES[@]}" >/dev/null || return 1
    package_root clean trixie "${PACKAGE_CLEAN_ROOT_PACKAGES[@]}" >/dev/null || return 1

    mkdir -p "$PACKAGE_CACHE"
    _package_work="$(mktemp -d "$PACKAGE_CACHE/run.XXXXXX")"
    # The fake service on loopback (the roots share the network) and an X server for the start.
    _package_service_log="$_package_work/service.log"
    /usr/bin/python3 "$source/demo/service.py" --port "$port" >"$_package_service_log" 2>&1 &
    _package_pids+=("$!")
    local display_pipe="$_package_work/display"
    mkfifo "$display_pipe"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_pipe" \
        >/dev/null 2>&1 &
    _package_pids+=("$!")
    _package_display=":$(head -n 1 "$display_pipe")"

    for release in deb12 deb13; do
        echo "== $release: $(cd "$packages/$release-loopback" && echo solvarinde-meet_*.deb)"
        _package_mount_build_root
        # A release whose table could not be made whole fails the stage.
        if ! _package_check_release "$release" \
            "$(echo "$packages/$release-loopback"/solvarinde-meet_*.deb)"; then
            echo "$release: its checks could not all run"
            _package_failed=1
        fi
    done
    _package_cleanup
    trap - EXIT INT TERM
    return "$_package_failed"
}

# The Debian 13 tools see the packages at the same path as this system.
_package_mount_build_root() {
    _newer_qt_unmount_leftovers "$_package_build_root"
    _newer_qt_mount_system "$_package_build_root"
    _newer_qt_mount "$_package_build_root$source/build/packages" --bind "$source/build/packages"
}
