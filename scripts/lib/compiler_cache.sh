# The test command's compiler cache (ccache), kept outside the clone like the Debian roots: a
# stage whose files were compiled before, by an earlier stage or an earlier run, takes them from
# there. Paths inside the checkout count relative to it, so that builds in other folders of the
# same checkout, and clones in other places, share what they compiled.
# shellcheck shell=bash

# compiler_cache_dir: the cache's folder; root's beside the roots, a user's in their cache.
compiler_cache_dir() {
    if [ -n "${SOLVARINDE_COMPILER_CACHE:-}" ]; then
        echo "$SOLVARINDE_COMPILER_CACHE"
    elif [ "$(id -u)" -eq 0 ]; then
        echo /var/cache/solvarinde-meet-ccache
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/solvarinde-meet/ccache"
    fi
}

# compiler_cache_environment SOURCE: the variables, one NAME=VALUE a line, for `env`.
# The build folder is left out of the key, so that one folder's objects serve another: their
# debug information then names the folder they were first built in, which test builds can live
# with. Precompiled headers need the sloppiness that ccache documents for them.
compiler_cache_environment() {
    echo "CCACHE_DIR=$(compiler_cache_dir)"
    echo "CCACHE_BASEDIR=$1"
    echo "CCACHE_NOHASHDIR=1"
    echo "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    echo "CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-6G}"
    echo "CMAKE_C_COMPILER_LAUNCHER=ccache"
    echo "CMAKE_CXX_COMPILER_LAUNCHER=ccache"
}

# use_compiler_cache SOURCE: exports those variables here, so that every CMake build folder
# made from now on compiles through the cache; COMPILER_CACHE_ON tells the chroot builds.
use_compiler_cache() {
    local line
    # shellcheck disable=SC2034
    COMPILER_CACHE_ON=1
    mkdir -p "$(compiler_cache_dir)"
    while IFS= read -r line; do
        export "${line?}"
    done < <(compiler_cache_environment "$1")
}
