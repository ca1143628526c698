#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks it the way a user's machine would see it: the
# files are in place, the metadata validates, and tamrik-cli and the window, started from the prefix
# with / as working folder, find their files there (never in the source tree of the build).
# Usage: installed_tree_test.sh CMAKE BUILD_DIR APP_ID
set -euo pipefail
cmake=$1 build=$2 app_id=$3

prefix=$(mktemp -d /tmp/tamrik-installed-XXXXXX)
home=$(mktemp -d /tmp/tamrik-installed-home-XXXXXX)
app_pid=
cleanup() {
  [ -z "$app_pid" ] || kill -KILL "$app_pid" 2>/dev/null || true
  rm -rf "$prefix" "$home"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# 1. The files of the package, each where desktops and the program look for it.
expected=(
  games/tamrik games/tamrik-cli games/tamrik-server lib/tamrik/libtamrik_app.so
  share/tamrik/assets/deck.json share/tamrik/assets/back.svg share/tamrik/assets/audio/move.mp3
  share/tamrik/assets/models/play.bin share/tamrik/assets/models/world.bin share/tamrik/assets/models/hand.bin
  share/tamrik/assets/rules/rules_en.md share/tamrik/assets/rules/rules_ru.md
  share/tamrik/assets/icon/tamrik_icon.png
  "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$app_id.svg"
  share/doc/tamrik/copyright share/doc/tamrik/changelog.gz
  share/man/man6/tamrik.6.gz share/man/man6/tamrik-cli.6.gz share/man/man6/tamrik-server.6.gz
)
for size in 16 24 32 48 64 128 256 512; do expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "missing $file"
done
for file in games/tamrik games/tamrik-cli games/tamrik-server; do [ -x "$prefix/$file" ] || fail "$file is not executable"; done
fonts=("$prefix"/share/tamrik/fonts/*)
[ -e "${fonts[0]}" ] || fail "no fonts in share/tamrik/fonts"
for font in "${fonts[@]}"; do [ -f "$font" ] || fail "font $font does not resolve to a file"; done
png_size=$(file -b "$prefix/share/icons/hicolor/48x48/apps/$app_id.png")
[[ $png_size == *"48 x 48"* ]] || fail "the 48 px icon is $png_size"

# 2. The launcher entry and the software-centre metadata pass their validators.
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app_id.metainfo.xml" >"$home/appstream.txt" 2>&1 ||
  { cat "$home/appstream.txt" >&2; fail "appstreamcli validate"; }

# A program from the prefix runs as a user would start it: from /, with a clean environment and a fresh
# home.
user=(env -C / -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
  XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy
  NO_AT_BRIDGE=1 DISPLAY="${DISPLAY:-}" XAUTHORITY="${XAUTHORITY:-}" G_MESSAGES_DEBUG=tamrik)

# 3. tamrik-cli plays a match with a master seat on the installed models...
cli=$prefix/games/tamrik-cli
if ! "${user[@]}" "$cli" match --seed 7 --seats master,hard,normal >"$home/match.txt" 2>"$home/match.err"; then
  fail "tamrik-cli match failed: $(cat "$home/match.err")"
fi
grep -q "no master models" "$home/match.err" && fail "tamrik-cli found no models: $(cat "$home/match.err")"
[ -s "$home/match.txt" ] || fail "tamrik-cli printed no match"
# ...and with the installed files gone it says so for the prefix, instead of reading the build's sources.
mv "$prefix/share/tamrik/assets" "$prefix/share/tamrik/assets.away"
"${user[@]}" "$cli" match --seed 7 --seats master,hard,normal >/dev/null 2>"$home/match.err" || true
grep -q "no master models in $prefix/share/tamrik/assets/models" "$home/match.err" ||
  fail "tamrik-cli without installed models did not name the prefix: $(cat "$home/match.err")"
mv "$prefix/share/tamrik/assets.away" "$prefix/share/tamrik/assets"

# 3b. tamrik-server serves from the prefix with the installed models and stops cleanly on SIGTERM.
"${user[@]}" "$prefix/games/tamrik-server" --listen 127.0.0.1:0 --search-threads 1 >"$home/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q "Master seats search on" "$home/server.log" && break
  kill -0 $server 2>/dev/null || break
  sleep 0.05
done
grep -q "Master seats search on" "$home/server.log" || { kill -9 $server 2>/dev/null; fail "tamrik-server did not load the installed models: $(cat "$home/server.log")"; }
kill -TERM $server
wait $server || fail "tamrik-server exited with $? after SIGTERM: $(cat "$home/server.log")"

# 4. The window starts from the prefix: the app library loads from lib/tamrik, the menu comes up.
if [ -z "${DISPLAY:-}" ]; then
  fail "no X display for the window check (ctest runs under xvfb-run)"
else
  # env replaces itself with the program, so $! is the program's own process.
  "${user[@]}" "$prefix/games/tamrik" >"$home/app.log" 2>&1 &
  app_pid=$!
  window=
  for _ in $(seq 600); do
    if grep -q "splash removed" "$home/app.log"; then
      window=$(xdotool search --onlyvisible --pid "$app_pid" --name '^tamrik$' 2>/dev/null | head -n 1 || true)
    fi
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || fail "the installed program showed no menu window: $(cat "$home/app.log")"
  grep -E "Failed to load|none found" "$home/app.log" && fail "the installed program missed its files"
  kill -TERM "$app_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the installed program did not end on SIGTERM"
fi

[ "$failures" -eq 0 ] && echo "installed tree at a scratch prefix: all checks passed"
exit $((failures > 0))
