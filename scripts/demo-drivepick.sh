#!/usr/bin/env bash
# DrivePick in a demo installation root: installs DrivePick, starts the
# simulated drive (drivesim) on a pseudo-terminal, maps it as COM 1 in the
# demo's FieldLink.ini, writes the configurator's ParamDesk.ini with its
# connection text, and says how to open DrivePick. The settings live in
# <root>/Settings (APPDATA), never in the user's own. The drive keeps running
# after the script (its process id in <root>/Drive/drivesim.pid); running the
# script again stops the old one first.
#
#   scripts/demo-drivepick.sh <root> <bin folder>        lay out, start the drive
#   scripts/demo-drivepick.sh <root> <bin folder> open   also open DrivePick (needs a display)
#   scripts/demo-drivepick.sh stop <root>                stop the root's drive, if one runs
#
# Without a display, DrivePick's window is opened offscreen against the drive,
# connects, and its picture is written to <root>/Drive/drivepick.png.
#
# The build targets it needs: DrivePick drivesim drivepick_snapshot.
set -euo pipefail

# Stops the drive a previous run left in <root>/Drive (only a drivesim of that root).
stop_drive() {
    local pidfile="$1/Drive/drivesim.pid" old
    [ -f "$pidfile" ] || return 0
    old=$(cat "$pidfile")
    if [ -n "$old" ] && grep -qa "$1/Drive/COM1" "/proc/$old/cmdline" 2>/dev/null; then
        kill "$old" 2>/dev/null || true
    fi
    rm -f "$pidfile"
}

if [ "${1:-}" = stop ]; then
    [ -d "${2:-}" ] && stop_drive "$(cd "$2" && pwd)"
    exit 0
fi

root=${1:?usage: demo-drivepick.sh <root> <bin folder> [open]}
bin=${2:?usage: demo-drivepick.sh <root> <bin folder> [open]}
action=${3:-}
root=$(cd "$root" && pwd)

for program in DrivePick drivesim drivepick_snapshot; do
    [ -x "$bin/$program" ] || {
        echo "demo-drivepick: $bin/$program is missing; build it first" >&2
        exit 1
    }
done

mkdir -p "$root/bin" "$root/Settings" "$root/Drive"
install -m 0755 "$bin/DrivePick" "$bin/drivesim" "$root/bin/"

# ---- The simulated drive --------------------------------------------------------
drive="$root/Drive"
pidfile="$drive/drivesim.pid"
stop_drive "$root"
# A series 4 drive ("LF40 BR4") at slave address 1; COM1 in the Drive folder
# always points at its pseudo-terminal.
setsid "$root/bin/drivesim" --series 4 --restart-ms 3000 --symlink "$drive/COM1" \
    --log "$drive/drive.log" >"$drive/drivesim.out" 2>&1 </dev/null &
echo $! >"$pidfile"
for _ in $(seq 1 100); do
    [ -s "$drive/drivesim.out" ] && [ -L "$drive/COM1" ] && break
    sleep 0.1
done
[ -L "$drive/COM1" ] || {
    echo "demo-drivepick: drivesim did not start: $(cat "$drive/drivesim.out")" >&2
    exit 1
}
echo "Simulated drive: $(head -n 1 "$drive/drivesim.out") (series 4, \"LF40 BR4\"), as COM 1: $drive/COM1"

# ---- Settings: COM 1 is the drive; the configurator's connection text ----------
connection="Modbus:1,1000,M#COM:1,38400,N,8,1"
cat >"$root/Settings/FieldLink.ini" <<INI
[Ports]
COM1=$drive/COM1
INI
cat >"$root/Settings/ParamDesk.ini" <<INI
[Settings]
CommConf=$connection
INI
echo "Settings: $root/Settings/FieldLink.ini, $root/Settings/ParamDesk.ini"

# ---- Open it ---------------------------------------------------------------------
echo
echo "Open DrivePick connected to the drive (language GB, IT, FR, DE or ES):"
echo "    APPDATA=$root/Settings $root/bin/DrivePick \"$connection GB\""
echo "or without a command line (message 1, then the settings of ParamDesk.ini; press Connect):"
echo "    APPDATA=$root/Settings $root/bin/DrivePick"
echo "Stop the drive with: kill \$(cat $pidfile)"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo
    echo "No display: DrivePick offscreen against the drive:"
    APPDATA="$root/Settings" QT_QPA_PLATFORM=offscreen \
        "$bin/drivepick_snapshot" "$connection GB" "$drive/drivepick.png" | sed 's/^/    /'
elif [ "$action" = open ]; then
    APPDATA="$root/Settings" "$root/bin/DrivePick" "$connection GB"
fi
