# Builds the Debian packages from debian/: for Debian 12 on this system, for Debian 13 in a
# Debian 13 root made like the Qt 6.8 stage's, with the build dependencies added. Each build
# runs dpkg-buildpackage in a copy of the tree, whose changelog gets the release's own entry
# (0.5.7-1~deb12u1, 0.5.7-1~deb13u1) from `dch --local`.
# Needs packages.sh and newer_qt_stage.sh sourced before.
# shellcheck shell=bash

# The roots live here, apart from the Qt 6.8 stage's: roots of other package lists in one
# folder replace each other.
PACKAGE_CACHE="${SOLVARINDE_PACKAGE_CACHE:-/var/cache/solvarinde-meet-package}"

# package_build_depends SOURCE: the package names of debian/control's Build-Depends.
package_build_depends() {
    awk '/^Build-Depends:/ { field = 1; sub(/^Build-Depends:/, "") }
         field && /^[A-Za-z-]+:/ && !/^Build-Depends:/ { field = 0 }
         field' "$1/debian/control" |
        tr ',' '\n' | sed 's/[(<[].*//; s/^ *//; s/ *$//; s/^debhelper-compat$/debhelper/' |
        grep -v '^$'
}

# The Debian 13 build root: the build dependencies, and what the package stage checks with.
package_build_root_packages() {
    local source="$1"
    echo build-essential dpkg-dev lintian desktop-file-utils appstream apparmor ca-certificates \
        ccache
    package_build_depends "$source"
}
PACKAGE_MAINTAINER_NAME="Solvarinde Meet"
PACKAGE_MAINTAINER_EMAIL="desktop@solvarinde.com"

# package_suite RELEASE: the Debian suite of a release (deb12, deb13).
package_suite() {
    case "$1" in
        deb12) echo bookworm ;;
        deb13) echo trixie ;;
        *) echo "unknown release $1 (deb12 or deb13)" >&2; return 1 ;;
    esac
}

# package_root KIND SUITE [PACKAGES...]: makes (once) and names a cached root of that suite
# with those packages on a minimal base, under $PACKAGE_CACHE/KIND.
package_root() {
    local kind="$1" suite="$2"
    shift 2
    # newer_qt_stage.sh's root maker, on this cache folder, suite and list.
    # shellcheck disable=SC2034
    local NEWER_QT_SUITE="$suite" NEWER_QT_CACHE="$PACKAGE_CACHE/$kind"
    # shellcheck disable=SC2034
    local NEWER_QT_PACKAGES=("$@")
    local root
    root="$(newer_qt_root)"
    newer_qt_make_root "$root" >&2 || return 1
    echo "$root"
}

# package_build_root SOURCE
package_build_root() {
    local packages
    mapfile -t packages < <(package_build_root_packages "$1" | tr ' ' '\n')
    package_root build trixie "${packages[@]}"
}

# package_copy_tree SOURCE DEST: the checkout's files (tracked and new, not ignored) as they
# are in the working tree.
package_copy_tree() {
    local source="$1" dest="$2"
    mkdir -p "$dest"
    (cd "$source" && git ls-files -z -co --exclude-standard |
        while IFS= read -r -d '' file; do
            [ -e "$file" ] && printf '%s\0' "$file"
        done | tar --null -T - -cf -) | tar -xf - -C "$dest"
}

# package_tree_key SOURCE: a hash of the tree's files, to reuse a build of the same tree.
package_tree_key() {
    (cd "$1" && git ls-files -z -co --exclude-standard |
        while IFS= read -r -d '' file; do
            [ -f "$file" ] && printf '%s\0' "$file"
        done | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
}

# package_build SOURCE RELEASE OUTPUT [SERVICE_BASE_URL]: builds the release's packages into
# OUTPUT. With a service origin the build is a test build for that service, without the
# unit tests. A build of the same tree and setting already in OUTPUT is kept.
package_build() {
    local source="$1" release="$2" output="$3" service="${4:-}"
    local suite version key
    suite="$(package_suite "$release")" || return 1
    version="$(cd "$source/debian" && dpkg-parsechangelog -l changelog -S Version)"
    key="$(package_tree_key "$source") $release $service"
    if [ -f "$output/.key" ] && [ "$(cat "$output/.key")" = "$key" ] &&
        ls "$output"/solvarinde-meet_*.deb >/dev/null 2>&1; then
        echo "Using the $release packages in $output (same tree)"
        return 0
    fi
    local started="$SECONDS"
    rm -rf "$output"
    local tree="$output/solvarinde-meet-${version%-*}"
    package_copy_tree "$source" "$tree"
    (cd "$tree" && DEBEMAIL="$PACKAGE_MAINTAINER_EMAIL" DEBFULLNAME="$PACKAGE_MAINTAINER_NAME" \
        dch --local "~${release}u" --distribution "$suite" --force-distribution \
        "Build for Debian ${release#deb}." 2>/dev/null)
    local options
    options="parallel=$(nproc)"
    if [ -n "$service" ]; then
        options+=" nocheck"
    fi
    local log="$output/build.log" status=0
    echo "Building the $release packages in $output${service:+ for $service}"
    if [ "$release" = deb12 ]; then
        (cd "$tree" && env DEB_BUILD_OPTIONS="$options" \
            ${service:+SOLVARINDE_SERVICE_BASE_URL="$service"} \
            dpkg-buildpackage -us -uc -b) >"$log" 2>&1 || status=$?
    else
        local root
        root="$(package_build_root "$source")" || return 1
        _newer_qt_unmount_leftovers "$root"
        _newer_qt_mount_system "$root"
        _newer_qt_mount "$root$output" --bind "$output"
        newer_qt_mount_compiler_cache "$root"
        local cache=()
        mapfile -t cache < <(newer_qt_compiler_cache_environment "$source")
        # shellcheck disable=SC2016
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            LANG=C.UTF-8 DEB_BUILD_OPTIONS="$options" "${cache[@]}" \
            ${service:+SOLVARINDE_SERVICE_BASE_URL="$service"} \
            sh -c 'cd "$1" && dpkg-buildpackage -us -uc -b' build "$tree" >"$log" 2>&1 ||
            status=$?
        newer_qt_unmount_all
    fi
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "The $release build failed (log: $log)" >&2
        return "$status"
    fi
    rm -rf "$tree"
    echo "$key" >"$output/.key"
    echo "Built $(cd "$output" && echo ./*.deb) in $((SECONDS - started)) s"
}

# package_build_all SOURCE SUFFIX SERVICE_BASE_URL RELEASE...: the releases' builds side by
# side (Debian 12 here, 13 in its root), into build/packages/RELEASE$SUFFIX.
package_build_all() {
    local source="$1" suffix="$2" service="$3" release status=0
    shift 3
    local builds=()
    for release in "$@"; do
        package_build "$source" "$release" "$source/build/packages/$release$suffix" "$service" &
        builds+=("$!")
    done
    for release in "${builds[@]}"; do
        wait "$release" || status=1
    done
    return "$status"
}
