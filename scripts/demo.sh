#!/usr/bin/env bash
# Sets up the machine, builds the suite and lays out a demo installation root
# (VORLANROOT) under ./demo, then runs each program that exists in it.
#
#   scripts/demo.sh                       release build (the default)
#   VORLAN_DEMO_PRESET=dev scripts/demo.sh    debug build with sanitizers
#   VORLAN_DEMO_OPEN=1 scripts/demo.sh        also open the three converter dialogs and DrivePick
#
# Safe to run again: ./demo is laid out afresh every time.
#
# Adding a program: put its build target in DEMO_TARGETS, install it in section 3
# with install_program, and add a numbered section of its own at the end that
# prints what it did and where the results are.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
preset=${VORLAN_DEMO_PRESET:-release}
demo="$repo/demo"
bin="$repo/build/$preset/bin"

# Build targets the demo installs.
DEMO_TARGETS=(lexmake instxml InstXmlW tplgenW ExpGenW tplgen expgen DrivePick drivesim drivepick_snapshot CatSync catsync_snapshot)

section() { printf '\n=== %s ===\n' "$*"; }
fail() {
    printf 'demo: %s\n' "$*" >&2
    exit 1
}
# install_program <program> <folder under the root>
install_program() { install -m 0755 "$bin/$1" "$demo/$2/$1"; }
# Paths as the user sees them from the repository.
shown() { printf '%s' "${1#"$repo"/}"; }

case "$preset" in
release | dev) ;;
*) fail "VORLAN_DEMO_PRESET must be release or dev, not '$preset'" ;;
esac

# ---- 1. Dependencies ----------------------------------------------------------
section "1. Dependencies"
bash "$repo/scripts/setup.sh"

# ---- 2. Build -------------------------------------------------------------------
section "2. Build ($preset preset: ${DEMO_TARGETS[*]})"
(
    cd "$repo"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" --target "${DEMO_TARGETS[@]}"
)

# ---- 3. Installation root -------------------------------------------------------
# Catalog/          the catalog (a Subversion working copy); dictionaries in Common/Dict
# ConversionTools/  instxml and the outside converters tplgen and expgen
# CatSync/          CatSync with its *.CFG, auth.dat and trusted-keys.gpg
# bin/              the other programs
section "3. Installation root"
bash "$repo/scripts/demo-drivepick.sh" stop "$demo" # the simulated drive of an earlier run
bash "$repo/scripts/demo-catsync.sh" stop "$demo"   # the repository server of an earlier run
rm -rf "$demo"
mkdir -p "$demo/Catalog" "$demo/ConversionTools" "$demo/CatSync" "$demo/bin"
export VORLANROOT="$demo"
install_program lexmake bin
echo "VORLANROOT=$(shown "$demo")"

# ---- 4. lexmake: a dictionary from a pair of manuals ----------------------------
# CatSync loads the dictionary of a language from Catalog/Common/Dict/<code>.dic.
section "4. lexmake"
manuals="$demo/Manuals"
dict_folder="$demo/Catalog/Common/Dict"
mkdir -p "$manuals" "$dict_folder"
cp "$repo/scripts/demo-data/lexmake/Manual_EN.txt" "$repo/scripts/demo-data/lexmake/Manual_IT.txt" "$manuals/"
dictionary="$dict_folder/IT.dic"
# Written beside its place and moved there only when complete, so a failed run
# never leaves half a dictionary where CatSync would load it.
status=0
"$demo/bin/lexmake" "$manuals/Manual_EN.txt" "$manuals/Manual_IT.txt" >"$dictionary.part" || status=$?
if [ "$status" -ne 0 ]; then
    cat "$dictionary.part" >&2
    rm -f "$dictionary.part"
    fail "lexmake ended with status $status"
fi
mv "$dictionary.part" "$dictionary"
echo "English manual:    $(shown "$manuals/Manual_EN.txt") (ISO 8859-1)"
echo "Translated manual: $(shown "$manuals/Manual_IT.txt") (ISO 8859-1)"
echo "Dictionary:        $(shown "$dictionary") ($(($(wc -l <"$dictionary") / 2)) pairs, UTF-8)"
echo "First pairs:"
head -n 6 "$dictionary" | sed 's/^/    /'

# ---- 5. instxml and the converter front-ends ------------------------------------
# The front-ends and the converters they start, with sample files and settings so
# each dialog opens ready to convert.
section "5. instxml, InstXmlW, tplgenW, ExpGenW"
bash "$repo/scripts/demo-frontends.sh" "$demo" "$bin" ${VORLAN_DEMO_OPEN:+open}

# instxml by hand on the same sample: the template map lists two templates for
# its device, so the menu is answered with 2 on standard input.
vle_folder="$demo/Samples/InstXmlW/vle output"
echo
echo "instxml on the InstXmlW sample, answering its menu with 2:"
status=0
echo 2 | "$demo/ConversionTools/instxml" "@$demo/Samples/InstXmlW/template map.xml" \
    "$demo/Samples/InstXmlW/flow meter.dat" "$vle_folder" | sed 's/^/    /' || status=$?
[ "$status" -eq 0 ] || fail "instxml ended with status $status"
echo "Export: $(shown "$vle_folder/flow meter.vle")"

# ---- 6. DrivePick and the simulated drive ---------------------------------------
section "6. DrivePick"
bash "$repo/scripts/demo-drivepick.sh" "$demo" "$bin" ${VORLAN_DEMO_OPEN:+open}

# ---- 7. CatSync and its demo repository -----------------------------------------
# Last: the Catalog laid out above becomes the demo repository's first release.
section "7. CatSync"
bash "$repo/scripts/demo-catsync.sh" "$demo" "$bin" ${VORLAN_DEMO_OPEN:+open}

section "Done"
echo "The demo installation root is $(shown "$demo")."
