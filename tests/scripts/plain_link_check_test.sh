#!/bin/bash
# scripts/plain-link-check on a build folder that was configured but never
# built (its compile commands there, no object made): it fails, saying it
# found nothing to check, rather than passing on nothing.
set -u
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/compile_commands.json" <<JSON
[{"directory": "$scratch", "file": "$root/tests/support/alloc_count.cpp",
  "command": "c++ -fsanitize=address -c $root/tests/support/alloc_count.cpp -o alloc_count.cpp.o"}]
JSON
: >"$scratch/build.ninja"
out=$(ZEQ_TEST_BUILD_DIR=$scratch "$root/scripts/plain-link-check" 2>&1)
status=$?
if [ "$status" -eq 0 ]; then
  echo "passed on a folder where nothing was built: $out"
  exit 1
fi
case $out in
  *"nothing to check"*) echo "failed as it should: $out" ;;
  *) echo "failed, but not for finding nothing: $out"; exit 1 ;;
esac
