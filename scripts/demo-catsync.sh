#!/usr/bin/env bash
# CatSync in a demo installation root: a demo repository made with svnadmin
# (three catalog release tags with templates and change messages, the release
# file of the calling program "ParamDesk"), served over HTTP on loopback by
# Apache running as a user process, a demo setup signed with a key made for
# the demo (its public key in CatSync/trusted-keys.gpg), and the Catalog
# checked out at the oldest release. The server keeps running after the script
# (its process id in <root>/CatSyncServer/apache/httpd.pid); running the
# script again stops the old one first.
#
#   scripts/demo-catsync.sh <root> <bin folder>        lay out, start the server
#   scripts/demo-catsync.sh <root> <bin folder> open   also open CatSync (needs a display)
#   scripts/demo-catsync.sh stop <root>                stop the root's server, if one runs
#
# Without a display, CatSync runs offscreen with /A, performs the catalog
# update, and the picture of its window goes to <root>/CatSyncServer/catsync.png.
#
# The build targets it needs: CatSync catsync_snapshot.
set -euo pipefail

# Stops the Apache a previous run left in <root>/CatSyncServer (only one of that root).
stop_server() {
    local pidfile="$1/CatSyncServer/apache/httpd.pid" old
    [ -f "$pidfile" ] || return 0
    old=$(cat "$pidfile")
    if [ -n "$old" ] && grep -qa "$1/CatSyncServer/apache/httpd.conf" "/proc/$old/cmdline" 2>/dev/null; then
        kill "$old" 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 "$old" 2>/dev/null || break
            sleep 0.1
        done
    fi
    rm -f "$pidfile"
}

if [ "${1:-}" = stop ]; then
    [ -d "${2:-}" ] && stop_server "$(cd "$2" && pwd)"
    exit 0
fi

root=${1:?usage: demo-catsync.sh <root> <bin folder> [open]}
bin=${2:?usage: demo-catsync.sh <root> <bin folder> [open]}
action=${3:-}
root=$(cd "$root" && pwd)
fail() {
    echo "demo-catsync: $*" >&2
    exit 1
}

for program in CatSync catsync_snapshot; do
    [ -x "$bin/$program" ] || fail "$bin/$program is missing; build it first"
done
for tool in svnadmin svn svnmucc apache2 gpg gpgv; do
    command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/setup.sh"
done

server="$root/CatSyncServer"
stop_server "$root"
rm -rf "$server"
mkdir -p "$server/apache" "$server/www/setups" "$server/gnupg" "$root/CatSync" "$root/Settings" "$root/Catalog/Common"
chmod 0700 "$server/gnupg"
# The snapshot runs beside CatSync: both find Catalog.CFG, the keyring and the Catalog from there.
install -m 0755 "$bin/CatSync" "$bin/catsync_snapshot" "$root/CatSync/"

# ---- A free loopback port for the server -----------------------------------------
port=
for candidate in $(seq "${VORLAN_DEMO_CATSYNC_PORT:-8718}" 8799); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        port=$candidate
        break
    fi
done
[ -n "$port" ] || fail "no free port between 8718 and 8799"
base="http://127.0.0.1:$port"

# ---- The signed demo setup ----------------------------------------------------------
export GNUPGHOME="$server/gnupg"
gpg_batch() { gpg --batch --yes --no-tty --pinentry-mode loopback --passphrase '' "$@"; }
gpg_batch --quick-gen-key "Vorlan demo setups <demo@example.invalid>" ed25519 sign never 2>/dev/null
gpg_batch --output "$root/CatSync/trusted-keys.gpg" --export
setup="$server/www/setups/ParamDesk-2.0.run"
cat >"$setup" <<SETUP
#!/bin/sh
# The demo's stand-in for the ParamDesk 2.0 setup: it records that it ran.
echo "ParamDesk 2.0 demo setup ran on \$(date)" > "$server/setup-ran.txt"
SETUP
gpg_batch --output "$setup.sig" --detach-sign "$setup"
gpgconf --kill gpg-agent 2>/dev/null || true
unset GNUPGHOME

# ---- The demo repository ------------------------------------------------------------
# r1 trunk (the Catalog as laid out so far, templates, the release file at 1.0),
# r2 tag 2026.1, r3 templates, r4 tag 2026.2, r5 ParamDesk 2.0 released,
# r6 templates, r7 tag 2026.3 with the program versions it requires.
repo="$server/repo"
url="file://$repo"
svnadmin create "$repo"
import="$server/import"
mkdir -p "$import/trunk" "$import/tags"
cp -a "$root/Catalog/." "$import/trunk/"
mkdir -p "$import/trunk/Common/Templates"
echo '<template series="LF40" release="2026.1"/>' >"$import/trunk/Common/Templates/LF40.vlt"
echo "$base/setups/ParamDesk-1.0.run" >"$import/trunk/ParamDesk.ver"
svn import -q -m '$1.0 First release of ParamDesk' "$import" "$url"
svnmucc -m "Catalog 2026.1: templates of the LF40 series" cp HEAD "$url/trunk" "$url/tags/2026.1" >/dev/null
wc="$server/trunk-wc"
svn checkout -q "$url/trunk" "$wc"
echo '<template series="LF40" release="2026.2"/>' >"$wc/Common/Templates/LF40.vlt"
echo '<template series="AC4" release="2026.2"/>' >"$wc/Common/Templates/AC4.vlt"
svn add -q "$wc/Common/Templates/AC4.vlt"
svn commit -q -m "AC4 templates" "$wc"
svnmucc -m "Catalog 2026.2: templates for the AC4 drives; LF40 ramps corrected" \
    cp HEAD "$url/trunk" "$url/tags/2026.2" >/dev/null
echo "$base/setups/ParamDesk-2.0.run" >"$wc/ParamDesk.ver"
svn commit -q -m '$2.0 Faster start-up
The drive list opens at once
Series changes are confirmed step by step' "$wc"
echo '<template series="BR4" release="2026.3"/>' >"$wc/Common/Templates/BR4.vlt"
svn add -q "$wc/Common/Templates/BR4.vlt"
svn commit -q -m "BR4 templates" "$wc"
echo "ParamDesk 1.0" >"$server/RequiredVersions.ver"
svnmucc -m "Catalog 2026.3: the BR4 series" cp HEAD "$url/trunk" "$url/tags/2026.3" \
    put "$server/RequiredVersions.ver" "$url/tags/2026.3/RequiredVersions.ver" >/dev/null
rm -rf "$import" "$wc"
chmod -R a+rX "$server/repo" "$server/www"

# ---- Apache with Subversion's module, as a user process -----------------------------
mods=/usr/lib/apache2/modules
{
    echo "ServerRoot \"$server/apache\""
    echo "ServerName 127.0.0.1"
    echo "Listen 127.0.0.1:$port"
    echo "PidFile \"$server/apache/httpd.pid\""
    echo "ErrorLog \"$server/apache/error.log\""
    echo "LogLevel warn"
    echo "Mutex file:$server/apache default"
    echo "DefaultRuntimeDir \"$server/apache\""
    for module in mpm_event authz_core mime dav dav_svn; do
        echo "LoadModule ${module}_module $mods/mod_$module.so"
    done
    echo "TypesConfig /dev/null"
    echo "DocumentRoot \"$server/www\""
    echo "<Directory \"$server/www\">"
    echo "  Require all granted"
    echo "</Directory>"
    echo "<Location /svn>"
    echo "  DAV svn"
    echo "  SVNPath \"$repo\""
    echo "  Require all granted"
    echo "</Location>"
    [ "$(id -u)" -eq 0 ] && echo "User nobody" && echo "Group nogroup"
} >"$server/apache/httpd.conf"
apache2 -f "$server/apache/httpd.conf" -k start
for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || fail "Apache did not start: $(cat "$server/apache/error.log" 2>/dev/null)"
echo "Repository: $base/svn (tags 2026.1, 2026.2, 2026.3; trunk/ParamDesk.ver at 2.0)"
echo "Signed setup: $base/setups/ParamDesk-2.0.run (+ .sig; key in $root/CatSync/trusted-keys.gpg)"

# ---- CatSync's installation: the Catalog at the oldest release ----------------------
svn checkout -q --force -r 2 "$base/svn/tags/2026.1" "$root/Catalog"
cat >"$root/Catalog/PostUpdateActions.sh" <<'SCRIPT'
# Runs in the Catalog folder after each catalog update.
echo "Post-update actions: the catalog index is rebuilt on the next start"
SCRIPT
printf '; Catalog folders CatSync switches to a new release\nCommon\n' >"$root/CatSync/Catalog.CFG"
cat >"$root/Settings/CatSync.ini" <<INI
[SVN]
BinDir=$(dirname "$(command -v svn)")
[Proxy]
UseProxy=0
[General]
AutomaticCheck=1
INI
store="$root/Settings/machine.ini"
printf '[Software\\Vorlan\\Catalog]\nVersion=2026.1\n[Software\\Vorlan\\ParamDesk]\nVersion=1.0\n' >"$store"
echo "Catalog: $root/Catalog (working copy at release 2026.1)"

run_env=(APPDATA="$root/Settings" VORLAN_MACHINE_STORE="$store")
switches=(/A /PN:ParamDesk /PV:1.0)
echo
echo "Open CatSync as ParamDesk 1.0 starts it (both updates listed; select one, press Update):"
echo "    APPDATA=$root/Settings VORLAN_MACHINE_STORE=$store $root/CatSync/CatSync ${switches[*]}"
echo "In Italian, with the dictionary lexmake made: add /L:IT."
echo "Stop the demo's server with: scripts/demo-catsync.sh stop $root"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo
    echo "No display: CatSync offscreen with ${switches[*]}, updating the catalog:"
    env "${run_env[@]}" QT_QPA_PLATFORM=offscreen \
        "$root/CatSync/catsync_snapshot" "$server/catsync.png" "${switches[@]}" | sed 's/^/    /'
elif [ "$action" = open ]; then
    env "${run_env[@]}" "$root/CatSync/CatSync" "${switches[@]}"
fi
