# Shared by scripts/run and scripts/test: installs the Debian packages the build needs, when missing,
# and builds into build/.

PELAMIRA_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libjpeg62-turbo-dev libicu-dev libraw-dev libexiv2-dev
                   libgtest-dev fonts-noto-cjk qt6-translations-l10n xdg-user-dirs
                   desktop-file-utils appstream dpkg-dev file libjpeg-turbo-progs dbus)

pelamira_install_missing() {
    local missing=()
    local package
    for package in "${PELAMIRA_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

pelamira_build() {
    local root="$1"
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build" -j "$(nproc)"
}
