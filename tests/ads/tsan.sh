#!/bin/sh
# The ad network's event delivery under ThreadSanitizer: builds the client with a
# small frame loop into a temporary folder and runs it. Exit 0: no race found.
#   tests/ads/tsan.sh            (from the repository root; CXX picks the compiler)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"${CXX:-c++}" -std=c++20 -O1 -g -fsanitize=thread -fno-omit-frame-pointer -I"$root/src" \
  "$root/src/clients/local_ad_network.cpp" "$root/tests/ads/tsan/delivery_main.cc" \
  -o "$out/ad_delivery_tsan" -pthread
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$out/ad_delivery_tsan"
