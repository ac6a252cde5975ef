#!/usr/bin/env bash
# No include runs from a lower layer to a higher one: base < hashing < data < gui < widgets <
# features < app.
# A feature includes no other feature; nothing outside src/app includes app/.
set -uo pipefail
src=$1/src
failures=0
check() {  # folder, allowed include prefixes (regex)
  local folder=$1 allowed=$2 line
  while IFS= read -r line; do
    echo "FAIL: $line"; failures=$((failures + 1))
  done < <(grep -Hn '#include "[a-z]*/' "$src/$folder"/* | grep -Ev "#include \"($allowed)/")
}
check base "base"
check hashing "base|hashing"   # nothing but itself and the one error type
check data "base|data|hashing"   # the accounts check and make password hashes
check gui "base|data|gui"   # painting: the marks and itself
check widgets "base|data|widgets|gui"
for feature in login profile materials scoring uploads downloads appeals; do
  check "$feature" "base|data|widgets|gui|$feature"
  # a window reaches the data through its face: never the statements, the query or the connection
  while IFS= read -r line; do
    echo "FAIL: $line"; failures=$((failures + 1))
  done < <(grep -Hn -E '#include "data/(SqlCatalogue|NamedQuery|DataModule|Statements)\.h"' "$src/$feature"/*)
done
# The data layer names no Qt Widgets header, whatever way it is spelt.
widgets_dir=${2:-}
if [ -n "$widgets_dir" ] && [ -d "$widgets_dir" ]; then
  while IFS= read -r line; do
    header=$(sed -E 's/.*#include <(QtWidgets\/)?([A-Za-z_]+)>.*/\2/' <<<"$line")
    if [[ $line == *"<QtWidgets"* ]] || [ -e "$widgets_dir/$header" ]; then
      echo "FAIL: $line"; failures=$((failures + 1))
    fi
  done < <(grep -Hn '#include <Q' "$src"/data/*)
fi
# The statements run on the oldest server README supports (MySQL 5.7): no window functions, no
# common table expressions, no other construct it lacks.
while IFS= read -r line; do
  echo "FAIL: not on MySQL 5.7: $line"; failures=$((failures + 1))
done < <(grep -Hn -i -E '\bOVER *\(|\bWITH +(RECURSIVE +)?`?[a-z_]+`? +AS *\(|\bLATERAL\b|\bJSON_TABLE\b|\bRETURNING\b|\bINTERSECT\b|\bEXCEPT\b|\bVALUES +ROW\b' \
  "$src"/data/SqlCatalogue.cpp)
if [ "$failures" -eq 0 ]; then echo "layers: 1 passed, 0 failed"; else echo "layers: 0 passed, 1 failed"; exit 1; fi
