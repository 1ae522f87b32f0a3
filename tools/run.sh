#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tool against the station: the first
# CP210x station plugged in, or else a station emulator (with sample data) started on a
# pseudo-terminal, which the window lists among its ports.
#
#   bash tools/run.sh                      the window (quaylink); press OPEN
#   bash tools/run.sh read docking --out docking.cfg
#                                          any quaylink-cli command, on the station's port
#
# Without a display (no DISPLAY or WAYLAND_DISPLAY) it says so and shows a command-line
# tour instead; `xvfb-run -a bash tools/run.sh` gives the window a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
# The traffic monitor's buttons carry Hangul captions: a font that has them.
bash tools/deps.sh fonts-nanum
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
if [ ! -x build/app/quaylink ]; then
  echo "Building quaylink, quaylink-cli and quaylink-station (the first build takes several minutes;"
  echo "later ones only rebuild what changed):"
fi
cmake --preset default >/dev/null
# Ninja's own progress lines ([done/total] and the file at hand) and any error; the rest
# stays quiet.
status=0
cmake --build --preset default -j "$(nproc)" 2>&1 |
  { grep --line-buffered -E '^\[[0-9]+/[0-9]+\]|FAILED|error' || true; } || status=$?
if [ "$status" -ne 0 ]; then
  echo "The build failed (above); 'cmake --build --preset default' shows it whole." >&2
  exit 1
fi

cli=build/tools/cli/quaylink-cli
station=build/tools/station/quaylink-station
window=build/app/quaylink

port=$("$cli" ports | awk -F'\t' '$1 ~ /^ttyUSB/ {print $2; exit}')
emulator_pid=""
if [ -z "$port" ]; then
  state=$(mktemp -d)
  fifo="$state/out"
  mkfifo "$fifo"
  "$station" --type 2 --state "$state/station" >"$fifo" &
  emulator_pid=$!
  exec 3<"$fifo"
  read -r port <&3
  trap 'kill "$emulator_pid" 2>/dev/null; wait "$emulator_pid" 2>/dev/null; rm -rf "$state"' EXIT
  echo "No station plugged in: a station emulator serves $port (state in $state/station)."
fi

if [ $# -gt 0 ]; then
  "$cli" --port "$port" "$@"
elif [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the window: choose the station's port and press OPEN."
  "$window"
else
  echo "No display here, so no window. For one, run: xvfb-run -a bash tools/run.sh"
  echo "(xvfb-run comes with Debian's xvfb package), or run this on a desktop."
  echo "Meanwhile, the same station through the command-line tool:"
  "$cli" --port "$port" info
  echo "Log files on the station:"
  "$cli" --port "$port" logs list
  echo "More: bash tools/run.sh read docking --out docking.cfg | write docking FILE | logs get --dir DIR NAME... | firmware upload --family docking|tkl|rvx FILE"
fi
