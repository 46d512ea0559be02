#!/usr/bin/env bash
# The Debian source package agrees with the CMake project: the changelog's upstream version is
# the project's, and the package build's default service origin is the project's default (a
# real package must reach the product). The packages themselves are built, installed, started
# and purged in clean roots by the package stage of scripts/test.
set -euo pipefail
source_dir="$1" project_version="$2" default_origin="$3"
status=0

version="$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)"
if [ "${version%-*}" != "$project_version" ]; then
    echo "debian/changelog is at $version, the project at $project_version" >&2
    status=1
fi
rules_origin="$(sed -n 's/^SOLVARINDE_SERVICE_BASE_URL ?= //p' "$source_dir/debian/rules")"
if [ "$rules_origin" != "$default_origin" ]; then
    echo "debian/rules builds for '$rules_origin', the project's default is '$default_origin'" >&2
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "debian/ agrees with the project: $version, $rules_origin"
fi
exit "$status"
