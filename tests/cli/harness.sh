# What the command's test scripts share, sourced after they set $zovrtf and $work.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs the command, keeping stdout, stderr and the exit status.
run() {
    set +e
    "$zovrtf" "$@" >"$work/out" 2>"$work/err"
    status=$?
    set -e
}
