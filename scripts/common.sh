# Shared by the scripts of this folder. Progress goes to standard error.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_packages=(g++ cmake ninja-build ecl libedit-dev libcli11-dev libocct-data-exchange-dev libtbb-dev
    libseccomp-dev)

say() { echo "== $*" >&2; }

# Installs those of the given Debian packages that are missing.
install_missing() {
    local missing=() package as_root=()
    for package in "$@"; do
        [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    say "Installing ${missing[*]}"
    ((EUID == 0)) || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 </dev/null
}

# Builds a preset, and says nothing when there is nothing to do.
build() {
    local folder=$root/build/$1
    if [[ ! -f $folder/build.ninja ]]; then
        say "Building ($1)"
        cmake -S "$root" --preset "$1" --log-level=WARNING >&2
    fi
    ninja -C "$folder" </dev/null | sed -uE '/Entering directory|Re-checking globbed|no work to do/d' >&2
}
