#!/bin/sh
# The desktop package as a parent gets it: cpack makes the .deb and the .tar.gz from BUILD_DIR, the
# .deb is unpacked into a temporary root, its menu entry and metainfo pass the desktop's own
# validators, its icons have the sizes their folders name, it declares the libraries it needs, and
# the installed game plays a whole round headless from another folder (and draws its splash in a
# window under Xvfb, where there is one) reading only the installed tree.
# Usage: package_test.sh BUILD_DIR, from the repo root. Exits 77 (skipped) without the tools.
set -u
build=$1
src=$(pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps file desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null 2>&1 && continue
    . "$src/tests/support/skip.sh"
    jl_skip "package_test: $tool is not installed (scripts/test installs it)"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "package_test: $*"
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$(ls "$tmp"/out/*.deb 2>/dev/null | head -n 1)
tgz=$(ls "$tmp"/out/*.tar.gz 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ -n "$tgz" ] || { cat "$tmp/cpack.log"; fail "cpack made no .deb or no .tar.gz"; }

# What the binary links and what it opens at run time, each declared.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for lib in libsdl2 libsqlite3 libpng16 libgles2 libegl1 libstdc++6 libcurl4; do
    echo "$depends" | grep -q "\\b$lib\\b" || fail "the .deb does not depend on $lib"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root" || fail "the .deb does not unpack"
# The two archives hold the same files.
(cd "$root" && find . -type f | sed 's|^\./||' | sort) >"$tmp/deb.files"
tar tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$tmp/tgz.files"
diff -u "$tmp/deb.files" "$tmp/tgz.files" || fail "the .tar.gz and the .deb hold different files"

id=org.jellylive.JellyLive
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "the menu entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo does not validate"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "the menu entry names another icon"
for size in 16 24 32 48 64 128 256 512; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png
    file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a $size x $size PNG: $(file "$icon")"
done
[ -x "$root/usr/bin/jellylive" ] || fail "no usr/bin/jellylive"
[ ! -e "$root/usr/share/jellylive/assets/art" ] || fail "the atlas's vector sources are in the package"

# A whole round of the game scene from the installed tree, started in an unrelated folder with a
# fresh home.
mkdir -p "$tmp/elsewhere" "$tmp/home"
round() {
    (cd "$tmp/elsewhere" && HOME=$tmp/home XDG_DATA_HOME= "$root/usr/bin/jellylive" --headless --scene 1 --seed 1 \
        --script "$src/tests/game_scenes/game_playthrough.jls" >"$tmp/round.out" 2>"$tmp/round.err")
}
round || { cat "$tmp/round.out" "$tmp/round.err"; fail "the installed game's round failed"; }
diff -u "$src/tests/game_scenes/game_playthrough.expected" "$tmp/round.out" || fail "the installed game's round went otherwise"
# It read the installed scenes, not the source tree's: without them the same round cannot start.
mv "$root/usr/share/jellylive/assets/scenes" "$tmp/scenes.away"
round && fail "the installed game played with its scenes gone: it reads another tree"
mv "$tmp/scenes.away" "$root/usr/share/jellylive/assets/scenes"

# The window draws the installed atlas and font (skipped without Xvfb).
if command -v xvfb-run >/dev/null 2>&1; then
    JL_WINDOW_LIB=1 . "$src/tests/platform/desktop/window_test.sh"
    printf 'frames 10\nscreenshot splash.png\n' >"$tmp/elsewhere/splash.jlw"
    HOME=$tmp/home XDG_DATA_HOME='' run_window "$tmp/elsewhere" "$root/usr/bin/jellylive" --size 640x360 --mute \
        --script "$tmp/elsewhere/splash.jlw"
    status=$?
    [ "$status" -eq 0 ] || { cat "$tmp/elsewhere/log"; fail "the installed window exited $status"; }
    check_shots "$tmp/elsewhere" splash.png || { cat "$tmp/elsewhere/log"; fail "the installed window drew nothing"; }
fi
echo "package_test: $(basename "$deb") and $(basename "$tgz") install, validate and play"
