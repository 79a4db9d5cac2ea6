# Sourced by the build scripts: runs one stage of the build and prints its wall time, so that
# CI's output shows where the time goes. The times are also appended to $ORVO_STAGE_LOG when it
# is set, for a summary at the end of a run.

run_stage()
{
    local name="$1"
    shift

    echo "==== $name"
    local start end status=0
    start=$(date +%s.%N)
    "$@" || status=$?
    end=$(date +%s.%N)

    local line
    line=$(awk -v name="$name" -v s="$start" -v e="$end" -v st="$status" \
        'BEGIN { printf "%-28s %7.1f s%s", name, e - s, (st == 0 ? "" : "  (failed)") }')
    echo "==== time: $line"

    if [ -n "${ORVO_STAGE_LOG:-}" ]; then
        echo "$line" >> "$ORVO_STAGE_LOG"
    fi

    return $status
}
