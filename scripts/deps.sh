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

# The tests' own tools: faketime for the clock-fault tests (skipped without it).
JL_TEST_PACKAGES=(faketime)
# The long runs only (scripts/valgrind-playthrough).
JL_LONG_TEST_PACKAGES=(valgrind)

# The compiler cache lives outside the clone so fresh clones reuse it.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/jellylive-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JL_JOBS="${JL_JOBS:-$(nproc)}"

# The window front-end: SDL2, OpenGL ES 2 / EGL, and the image and font headers it reads assets with.
JL_DESKTOP_PACKAGES=(libsdl2-dev libgles-dev libegl-dev libstb-dev libcurl4-openssl-dev)
# The window test: a virtual X display and Mesa's software GL.
JL_WINDOW_TEST_PACKAGES=(xvfb xauth libgl1-mesa-dri libegl1 libgles2 libegl-mesa0)
# Only the asset scripts (scripts/font-subset, make-art, make-sounds) need these; the built assets are committed.
JL_ASSET_PACKAGES=(fonts-noto-cjk fonttools python3-pil sox)
