#!/usr/bin/env bash
# The converter front-ends in a demo installation root: installs InstXmlW,
# tplgenW and ExpGenW with the converters they start, lays out sample files, and
# writes each dialog's settings file so its fields open filled in and ready to
# convert. The settings live in <root>/Settings (APPDATA), never in the user's own.
#
#   scripts/demo-frontends.sh <root> <bin folder>       lay out, print how to open
#   scripts/demo-frontends.sh <root> <bin folder> open  also open the three dialogs
#                                                        (one after the other; needs a display)
#
# The build targets it needs: InstXmlW tplgenW ExpGenW instxml tplgen expgen.
set -euo pipefail

root=${1:?usage: demo-frontends.sh <root> <bin folder> [open]}
bin=${2:?usage: demo-frontends.sh <root> <bin folder> [open]}
action=${3:-}
root=$(cd "$root" && pwd)

for program in InstXmlW tplgenW ExpGenW instxml tplgen expgen; do
    [ -x "$bin/$program" ] || {
        echo "demo-frontends: $bin/$program is missing; build it first" >&2
        exit 1
    }
done

mkdir -p "$root/bin" "$root/ConversionTools" "$root/Catalog/Instruments" "$root/Settings"
install -m 0755 "$bin/InstXmlW" "$bin/tplgenW" "$bin/ExpGenW" "$root/bin/"
# instxml and tplgen are started from ConversionTools; expgen is found by its
# bare name beside ExpGenW.
install -m 0755 "$bin/instxml" "$bin/tplgen" "$bin/expgen" "$root/ConversionTools/"
install -m 0755 "$bin/expgen" "$root/bin/"

samples="$root/Samples"
rm -rf "$samples"
mkdir -p "$samples/InstXmlW/vle output" "$samples/tplgenW/vle output" "$samples/ExpGenW"

# ---- InstXmlW: two templates for one device, so instxml asks which ------------
for variant in standard extended; do
    cat >"$root/Catalog/Instruments/flow_meter_$variant.vlt" <<VLT
<?xml version="1.0" encoding="UTF-8"?>
<template>
  <info name="flow meter, $variant"/>
  <parameters>
    <par ipa="0" form="%d" scale="1"/>
    <par ipa="1" form="%.1f" typepar="float" scale="10"/>
  </parameters>
</template>
VLT
done
cat >"$samples/InstXmlW/template map.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<catalog>
  <entry><device>Flow meter FM-20</device><Path>Instruments\flow_meter_standard.vlt</Path></entry>
  <entry><device>Flow meter FM-20</device><Path>Instruments\flow_meter_extended.vlt</Path></entry>
</catalog>
XML
printf 'Flow meter FM-20\nMeterLab export\nunit 1\nrev 3\n12\n345\n7\n' >"$samples/InstXmlW/flow meter.dat"

# ---- tplgenW and ExpGenW: parameter files for the stand-in converters --------
printf '; motor drive parameters\nSpeed=1500\nTorque=12\nRamp=2.5\n' >"$samples/tplgenW/motor drive.par"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<configuration series="AC4"/>\n' >"$samples/tplgenW/drive config.xml"
printf '; pump parameters\nFlow=12\nPressure=3.4\n' >"$samples/ExpGenW/pump.par"
printf 'Flow=l/min\nPressure=bar\n' >"$samples/ExpGenW/conversion rules.cnv"

# ---- Settings: the fields each dialog opens with -------------------------------
cat >"$root/Settings/instxmlW.ini" <<INI
[FIELDS]
DatFile=$samples/InstXmlW/flow meter.dat
ConfigXmlFile=$samples/InstXmlW/template map.xml
ConfigVltFile=$root/Catalog/Instruments/flow_meter_standard.vlt
VleDestinationFolder=$samples/InstXmlW/vle output
INI
cat >"$root/Settings/tplgenW.ini" <<INI
[FIELDS]
ParametersFile=$samples/tplgenW/motor drive.par
ConfigurationFile=$samples/tplgenW/drive config.xml
VleDestinationFolder=$samples/tplgenW/vle output
INI
cat >"$root/Settings/ExpgenW.ini" <<INI
[FIELDS]
ParFileName="$samples/ExpGenW/pump.par"
VleFileName="$samples/ExpGenW/pump export.vle"
[TMPLVAL]
ConversionFile=$samples/ExpGenW/conversion rules.cnv
INI

env_line="APPDATA=$root/Settings VORLANROOT=$root"
echo "Front-ends installed in $root/bin, converters in $root/ConversionTools."
echo "Sample files in $samples; the dialogs open with them filled in."
echo "Open a dialog with:"
for program in InstXmlW tplgenW ExpGenW; do
    echo "    $env_line $root/bin/$program"
done
echo "InstXmlW: press Convert; instxml lists two templates for the device: type 1 or 2"
echo "in Selection and press Enter. The .vle goes to $samples/InstXmlW/vle output."

if [ "$action" = open ]; then
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        echo "demo-frontends: no display (DISPLAY or WAYLAND_DISPLAY) to open the dialogs on" >&2
        exit 1
    fi
    for program in InstXmlW tplgenW ExpGenW; do
        echo "Opening $program (close it to go on)..."
        APPDATA="$root/Settings" VORLANROOT="$root" "$root/bin/$program"
    done
fi
