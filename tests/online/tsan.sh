#!/bin/sh
# The online client's worker under ThreadSanitizer: builds the client with a small frame
# loop and a fake server into a temporary folder and runs it. Exit 0: no race found.
#   tests/online/tsan.sh         (from the repository root; CXX picks the compiler)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cc_=${CC:-cc}
"$cc_" -O1 -g -fsanitize=thread -c "$root/third_party/sqlite/sqlite3.c" -o "$out/sqlite3.o" -DSQLITE_THREADSAFE=1
"${CXX:-c++}" -std=c++20 -O1 -g -fsanitize=thread -fno-omit-frame-pointer -I"$root/src" \
  -I"$root/third_party/sqlite" $root/src/clients/online_game_services*.cpp "$root/src/clients/http_transport.cpp" "$root/src/clients/private_files.cpp" \
  "$root/src/clients/local_game_services.cpp" "$root/tests/online/tsan/client_main.cc" "$out/sqlite3.o" \
  -o "$out/online_client_tsan" -pthread -ldl -lm
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$out/online_client_tsan"
