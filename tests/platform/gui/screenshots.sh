#!/usr/bin/env bash
# Writes a PNG of each kind of desktop box and of a script window, for a person to look at:
#   tests/platform/gui/screenshots.sh [BUILD_DIR] [OUT_DIR]
# Runs on a virtual X display (Xvfb, 800x600 at 96 dpi) with openbox when it is installed, so
# that boxes get the title bars a window manager draws.
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/screenshots}")
driver="$build/tests/platform/platform_driver"
mkdir -p "$out"

runtime=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

Xvfb -displayfd 1 -screen 0 800x600x24 -dpi 96 -nolisten tcp >"$runtime/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do [ -s "$runtime/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$runtime/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime"
unset WAYLAND_DISPLAY
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi

# shot NAME TITLE ACTION...: runs the driver until the window titled TITLE is shown, then
# writes NAME.png of the screen cut to what is drawn on it, and ends the driver.
shot() {
  local name=$1 title=$2
  shift 2
  "$driver" gui "$@" >/dev/null 2>&1 &
  local pid=$!
  timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" >/dev/null
  sleep 0.5
  import -window root "$out/$name.png"
  convert "$out/$name.png" -trim +repage "$out/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$out/$name.png"
}

long=$(printf 'This line of a long message shows how the box wraps its text. %.0s' $(seq 12))
shot message-box "Greeting" msgbox 64 "Hello, world!" "Greeting"
shot question-box "Question" msgbox 36 "Do you want to save the list before you go?" "Question"
shot error-box "Problem" msgbox 16 "$long" "Problem"
shot input-box "Your name" input "What is your name? The answer is written on the list." "Your name"
lines=()
for i in $(seq 30); do lines+=(print 1 "Line $i of the shopping list"); done
shot script-window "Shopping list" open 1 caption 1 "Shopping list" "${lines[@]}" wait
