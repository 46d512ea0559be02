# Debian packages the project needs, and a helper that installs the missing ones.
# shellcheck shell=bash

BUILD_PACKAGES=(cmake ninja-build g++ python3 qt6-base-dev qt6-webengine-dev qt6-webchannel-dev
                libgl-dev libicu-dev qt6-base-private-dev libxcb1-dev qt6-declarative-dev)
RUN_PACKAGES=(xdg-utils)
TEST_PACKAGES=(xvfb openbox xdotool wmctrl x11-utils dbus dbus-daemon python3-gi python3-dbus
               gir1.2-glib-2.0 librsvg2-bin icnsutils icoutils desktop-file-utils appstream
               lintian dpkg-dev file xdg-utils qt6-declarative-dev openssl trayer x11-apps)
# The clipboard tests read the desktop's clipboard.
TEST_PACKAGES+=(xclip)
# The test command compiles through a kept cache (compiler_cache.sh).
TEST_PACKAGES+=(ccache)
# Wayland: attention through xdg-activation (libwayland-client and the protocol) and Qt's Wayland
# platform plugin; for the wayland stage a headless compositor, another program to hold the focus
# and a virtual keyboard.
BUILD_PACKAGES+=(libwayland-dev wayland-protocols)
RUN_PACKAGES+=(qt6-wayland)
TEST_PACKAGES+=(qt6-wayland sway foot wtype)
# Proxy and site sign-in: the keyring through the Secret Service (QtKeychain, which loads
# libsecret); for the tests an authenticating squid, htpasswd for its users, and a headless
# gnome-keyring with secret-tool.
BUILD_PACKAGES+=(qtkeychain-qt6-dev)
RUN_PACKAGES+=(libsecret-1-0)
TEST_PACKAGES+=(squid apache2-utils gnome-keyring libsecret-tools libsecret-1-0)
# Screen sharing on Wayland: the PipeWire client library and libyuv; for the wayland stage a
# PipeWire server and its session manager, for the fake portal's video source.
BUILD_PACKAGES+=(pkgconf libpipewire-0.3-dev libyuv-dev)
TEST_PACKAGES+=(pipewire pipewire-bin wireplumber)
# Spell check: the engine's dictionary converter, run by the program on Debian's Hunspell
# dictionaries; the tests check in American English.
RUN_PACKAGES+=(qt6-webengine-dev-tools)
TEST_PACKAGES+=(qt6-webengine-dev-tools hunspell-en-us)
# Company networks: GNOME's proxy settings through GIO (GSettings); for the tests, dconf on the
# test's bus and GNOME's schemas with the gsettings tool, and NSS's certutil and pk12util for the
# test HOME's trust and certificates.
BUILD_PACKAGES+=(libglib2.0-dev)
TEST_PACKAGES+=(libglib2.0-bin dconf-service dconf-gsettings-backend gsettings-desktop-schemas
                libnss3-tools)
# The Debian packages (scripts/package) and the package stage: the build and the clean roots.
PACKAGE_PACKAGES=(debhelper dh-apparmor devscripts libdistro-info-perl debootstrap bubblewrap)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang-19 libclang-rt-19-dev procps)

# ensure_packages NAME... : installs those that are missing, with apt-get.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}
