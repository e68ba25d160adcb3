# Sourced by the shell tests. jl_skip MESSAGE: a tool the test needs is missing. Outside CI the test
# is skipped (exit 77) with MESSAGE; under CI (CI=true) it fails (exit 1), so a dependency that could
# not be installed fails the run instead of passing it untested.
jl_skip() {
    if [ "${CI:-}" = true ]; then
        echo "$1: FAILED (CI=true: a missing dependency fails the run)"
        exit 1
    fi
    echo "$1: skipped"
    exit 77
}
