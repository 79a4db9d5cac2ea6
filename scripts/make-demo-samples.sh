#!/usr/bin/env bash
# Writes the default project's sample bank: plucked tones made by sox (five roots, two
# velocity layers), stored by orvo_monolith as the monolith project/Samples/Pluck.ch1 with
# its sample map project/SampleMaps/Pluck.xml. The results are committed; run this only to
# change them (needs sox and a built tree: cmake --build build/default --target orvo_monolith).
set -euo pipefail
cd "$(dirname "$0")/.."

tool="${1:-build/default/tools/monolith/orvo_monolith}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# root note, its MIDI key and the keys it covers
roots=("C2 36 0 41" "C3 48 42 53" "C4 60 54 65" "C5 72 66 77" "C6 84 78 127")

{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<samplemap ID="Pluck" SaveMode="0" RRGroupAmount="1" MicPositions=";" CrossfadeGamma="1.0">'

    for entry in "${roots[@]}"; do
        read -r note key low high <<< "$entry"

        # -R: the same tones on every run. The soft layer is quieter and darker.
        sox -R -n -r 44100 -b 16 -c 1 "$work/${note}_soft.wav" synth 1.5 pluck "$note" lowpass 1200 fade 0 1.5 0.3 gain -n -12
        sox -R -n -r 44100 -b 16 -c 1 "$work/${note}_loud.wav" synth 1.5 pluck "$note" fade 0 1.5 0.3 gain -n -3

        echo "  <sample Root=\"$key\" LoKey=\"$low\" HiKey=\"$high\" LoVel=\"0\" HiVel=\"79\" RRGroup=\"1\" FileName=\"{PROJECT_FOLDER}${note}_soft.wav\" Duplicate=\"0\"/>"
        echo "  <sample Root=\"$key\" LoKey=\"$low\" HiKey=\"$high\" LoVel=\"80\" HiVel=\"127\" RRGroup=\"1\" FileName=\"{PROJECT_FOLDER}${note}_loud.wav\" Duplicate=\"0\"/>"
    done

    echo '</samplemap>'
} > "$work/Pluck.xml"

mkdir -p project/Samples project/SampleMaps
"$tool" "$work/Pluck.xml" "$work" project/Samples project/SampleMaps/Pluck.xml
