#!/usr/bin/env bash
# Loads the VST3 plug-in into Ardour 7 without a window and prints the host parameters Ardour
# lists for it: Ardour indexes the bundle with its own scanner, its Lua session tool creates a
# session on the dummy audio backend, adds a MIDI track with the instrument and asks the plug-in
# for its parameters. It fails unless the default project's knobs offered to the host are all
# listed. A manual check (CI does not install Ardour): `apt-get install -y ardour` first.
#
#   bash scripts/ardour-check.sh [BUNDLE]
#
# BUNDLE is the "Varno Audio Instrument.vst3" folder; without it the first one found in the
# folders of $VST3_PATH, in ~/.vst3 or in the release build tree is used. Ardour's settings,
# caches and the session, and the instrument's own settings folder, live in a temporary home
# that is removed afterwards, so neither Ardour's nor the instrument's real settings change.
set -euo pipefail
cd "$(dirname "$0")/.."

name="Varno Audio Instrument"

# The host parameters of project/Scripts/Interface.js ("pluginParameterName" of its knobs).
expected=("Attack" "Release" "Cutoff" "Reverb Mix")

bundle="${1:-}"
if [ -z "$bundle" ]; then
    IFS=: read -r -a folders <<< "${VST3_PATH:-}"
    folders+=("$HOME/.vst3" "build/release/app/plugin/orvo_plugin_artefacts/RelWithDebInfo/VST3")
    for folder in "${folders[@]}"; do
        if [ -n "$folder" ] && [ -d "$folder/$name.vst3" ]; then
            bundle="$folder/$name.vst3"
            break
        fi
    done
fi

if [ -z "$bundle" ] || [ ! -d "$bundle" ]; then
    echo "no \"$name.vst3\" bundle found (build the target orvo_plugin_VST3 or pass its path)" >&2
    exit 2
fi
bundle="$(cd "$bundle" && pwd)"

lua_tool="$(command -v ardour7-lua || true)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -z "$lua_tool" ] || [ ! -x "$scanner" ]; then
    echo "Ardour 7 is not installed (apt-get install -y ardour)" >&2
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"

# Ardour only loads VST3 bundles that its scanner has indexed into its cache, and it looks for
# them in the folders of VST3_PATH: the bundle's own folder.
export VST3_PATH="$(dirname "$bundle")"
echo "bundle: $bundle"
LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} "$scanner" -q -f "$bundle"

cat > "$work/check.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session ("$work/session", "ardour-check", 48000)
if not session then print ("error: no session") return end
local info = ARDOUR.LuaAPI.new_plugin_info ("$name", ARDOUR.PluginType.VST3)
if info:isnil () then print ("error: Ardour does not know the plug-in") close_session () return end
local tracks = session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
    ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Instrument",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:empty () then print ("error: no track") close_session () return end
local instrument = tracks:front ():the_instrument ()
if instrument:isnil () then print ("error: the track has no instrument") close_session () return end
local plugin = instrument:to_insert ():plugin (0)
print ("plugin: " .. plugin:name () .. " by " .. plugin:maker ())
for i = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_is_input (i) and plugin:parameter_is_control (i) then
        print ("parameter: " .. plugin:parameter_label (i))
    end
end
close_session ()
EOF

output="$("$lua_tool" "$work/check.lua" 2>&1)" || true

if ! grep -q '^plugin: ' <<< "$output"; then
    echo "Ardour did not load the plug-in; its output:" >&2
    echo "$output" >&2
    exit 1
fi

grep '^plugin: ' <<< "$output"
echo "parameters listed by Ardour:"
parameters="$(sed -n 's/^parameter: //p' <<< "$output")"
sed 's/^/  /' <<< "$parameters"

missing=0
for parameter in "${expected[@]}"; do
    if ! grep -qxF "$parameter" <<< "$parameters"; then
        echo "missing host parameter: $parameter" >&2
        missing=1
    fi
done

[ "$missing" -eq 0 ] && echo "all of the default project's host parameters are listed"
exit "$missing"
