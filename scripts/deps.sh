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
    # Another apt-get (an engineer's, the system's updater) may hold the dpkg lock: wait for it.
    local lock=(-o "DPkg::Lock::Timeout=${JL_APT_LOCK_TIMEOUT:-600}")
    $sudo apt-get "${lock[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

JL_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
                   libsqlite3-dev sqlite3 nlohmann-json3-dev clang libclang-rt-14-dev
                   libcurl4-openssl-dev libssl-dev openssl)

# The tests' own tools: faketime for the clock-fault tests (skipped without it); the package test's
# cpack back-end (dpkg-shlibdeps, file) and the desktop's validators; numpy and PIL for the atlas
# build's test.
JL_TEST_PACKAGES=(faketime dpkg-dev file desktop-file-utils appstream python3-numpy python3-pil)
# The long runs only (scripts/valgrind-playthrough).
JL_LONG_TEST_PACKAGES=(valgrind)

# The compiler cache lives outside the clone so fresh clones reuse it.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/jellylive-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths inside the clone count relative to it, so a clone in another folder (CI) hits the cache too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
JL_JOBS="${JL_JOBS:-$(nproc)}"

# The window front-end: SDL2, OpenGL ES 2 / EGL, and the image and font libraries it reads assets with.
JL_DESKTOP_PACKAGES=(libsdl2-dev libgles-dev libegl-dev libstb-dev libpng-dev libcurl4-openssl-dev)
# The desktop package (scripts/package): cpack's .deb back-end reads the libraries' packages with these.
JL_PACKAGE_PACKAGES=(dpkg-dev file)
# The package test: the desktop's own validators of the menu entry and the metainfo.
JL_PACKAGE_TEST_PACKAGES=(desktop-file-utils appstream)
# The window test: a virtual X display and Mesa's software GL.
JL_WINDOW_TEST_PACKAGES=(xvfb xauth libgl1-mesa-dri libegl1 libgles2 libegl-mesa0)
# Only the asset scripts (scripts/font-subset, make-art, make-sounds) need these; the built assets are committed.
JL_ASSET_PACKAGES=(fonts-noto-cjk fonttools python3-pil sox)

# ---- The web build: Debian's Emscripten (its JS optimiser needs node-acorn), pngquant, webp and PIL for the
# atlas pages, brotli for the site's compressed twins, zstd for its deltas from older builds, and for the browser tests Debian's Chromium with playwright-core from npm.
JL_WEB_PACKAGES=(emscripten node-acorn pngquant webp brotli zstd python3 python3-pil libstb-dev nlohmann-json3-dev)
JL_BROWSER_TEST_PACKAGES=(chromium)
# Emscripten's system-library cache lives outside the clone as well; Debian ships it frozen (read-only).
jl_web_env() {
    export EM_CACHE="${EM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/jellylive-emcache}"
    export EM_FROZEN_CACHE=""
    export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
    mkdir -p "$EM_CACHE"
}
# Builds the web site into build/web/site (the Release preset "web"): the game and its offline worker.
jl_build_web() {
    jl_need_packages "${JL_WEB_PACKAGES[@]}" ccache cmake ninja-build
    jl_web_env
    cmake --preset web >/dev/null
    cmake --build --preset web -j "$JL_JOBS" --target jl_web_site
}
