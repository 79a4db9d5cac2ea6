#!/usr/bin/env bash
# Installs the default project's sample bank (the monolith files in project/Samples) into the
# instrument's sample folder, "Samples" in its application-data folder, or the folder that
# the link file there redirects to. An equal copy there is left alone, a different one (a bank
# of an earlier sample map, whose offsets no longer match) is replaced; other files are kept.
set -euo pipefail
cd "$(dirname "$0")/.."

config="${XDG_CONFIG_HOME:-$HOME/.config}"
folder="$config/Varno Audio/Varno Audio Instrument/Samples"

if [ -f "$folder/LinkWindows" ]; then
    target="$(tr -d '\r\n' < "$folder/LinkWindows")"
    [ -d "$target" ] && folder="$target"
fi

mkdir -p "$folder"

for file in project/Samples/*.ch*; do
    cmp -s "$file" "$folder/$(basename "$file")" || cp "$file" "$folder/"
done

echo "sample bank in $folder"
