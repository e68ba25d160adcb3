# Sourced by the scripts: installs the Debian packages that a build needs when they are missing.
# Usage: jl_need_packages pkg...
jl_need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

JL_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
                   libsqlite3-dev sqlite3 nlohmann-json3-dev clang libclang-rt-14-dev
                   libcurl4-openssl-dev libssl-dev openssl)

# The compiler cache lives outside the clone so fresh clones reuse it.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/jellylive-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JL_JOBS="${JL_JOBS:-$(nproc)}"
