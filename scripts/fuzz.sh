#!/usr/bin/env bash
# Runs each libFuzzer target for SECONDS (default 20) from its seeds in fuzz/corpus/<target>/, and prints how
# many inputs each tried. New inputs go to a temporary folder, never into the repository. A crash, a leak or a
# broken property fails the run and leaves the input in build-asan/fuzz-findings/.
#   bash scripts/fuzz.sh          # the short run of CI
#   bash scripts/fuzz.sh 600      # ten minutes each
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
if [ ! -d build-asan ]; then
    bash scripts/install-deps.sh
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
        -DGB_SANITIZE=ON -DGB_FUZZ=ON >/dev/null
fi
targets=(ini password scrambled_file export_line day_strings report_definition import_file)
cmake --build build-asan --target "${targets[@]/%/_fuzz}"
findings=$PWD/build-asan/fuzz-findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    log="$work/$target.log"
    if build-asan/fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/${target}-" "$work/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(grep -Eo 'Done [0-9]+ runs' "$log" | grep -Eo '[0-9]+' || echo "?")
        printf '%-20s %10s runs in %s s, no failure\n' "$target" "$runs" "$seconds"
    else
        printf '%-20s FAILED; the input is in %s\n' "$target" "$findings"
        tail -40 "$log"
        status=1
    fi
done
exit "$status"
