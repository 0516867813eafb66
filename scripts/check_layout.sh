#!/usr/bin/env bash
# check_layout.sh: the include rules that keep the folders apart. A folder
# includes only folders below it (platform < crypto < signing < trust <
# verifier < cli; installlog < setup, uninstall), and so does each sub-folder
# within its top-level folder (the order below); code outside a gui/ folder
# includes no wxWidgets header, neither directly nor through a gui/ header,
# and only tests include testing/. Tests, their helpers, fuzz targets and
# benchmarks may reach anywhere. Prints each include that breaks a rule and
# fails when there is one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# The folders each top-level folder may include.
declare -A allowed=(
  [platform]="platform"
  [crypto]="platform crypto"
  [signing]="platform crypto signing"
  [trust]="platform crypto signing trust"
  [verifier]="platform crypto signing trust verifier"
  [cli]="platform crypto signing trust verifier cli"
  [installlog]="platform installlog"
  [setup]="platform crypto installlog setup"
  [uninstall]="platform installlog uninstall"
)

# Within a top-level folder, its code folders from the bottom up: a folder
# includes only itself and those before it. Every folder that holds code
# has its place here.
declare -A order=(
  [platform]="platform platform/gui platform/qlxreg"
  [verifier]="verifier verifier/res verifier/layout verifier/actions verifier/unzip verifier/dialogs
              verifier/gui/pictures verifier/gui/accessible verifier/gui/actions verifier/gui/dialogs verifier/gui"
  [setup]="setup/zip setup/install setup/gui setup/app"
  [cli]="cli/qlcheck"
)

# The place of folder $2 in its top-level folder $1's order; -1 when it has none.
place() {
  local i=0 d
  for d in ${order[$1]:-$1}; do
    [[ "$d" == "$2" ]] && { echo $i; return; }
    i=$((i + 1))
  done
  echo -1
}

status=0
complain() {
  echo "$1"
  status=1
}

while IFS= read -r f; do
  case "$f" in *_test.cpp|*_test_*|*_fixture.*|testing/*|*/testing/*|*/fuzz/*|bench/*|*/bench/*) continue ;; esac
  folder=${f%%/*}
  [[ -n "${allowed[$folder]:-}" ]] || continue
  dir=$(dirname "$f")
  here=$(place "$folder" "$dir")
  [[ $here -ge 0 ]] || complain "$f: its folder $dir/ has no place in the order of $folder/"
  while IFS=: read -r line text; do
    inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
    target=${inc%%/*}
    [[ "$inc" == */* ]] || continue
    if [[ -n "${allowed[$target]:-}" || "$target" == testing ]]; then
      [[ " ${allowed[$folder]} " == *" $target "* ]] ||
        complain "$f:$line: includes \"$inc\", a folder above $folder/"
    fi
    if [[ "$target" == "$folder" && $here -ge 0 ]]; then
      there=$(place "$folder" "$(dirname "$inc")")
      if [[ $there -lt 0 ]]; then
        complain "$f:$line: includes \"$inc\", from a folder that has no place in the order of $folder/"
      elif [[ $there -gt $here ]]; then
        complain "$f:$line: includes \"$inc\", a folder above $dir/"
      fi
    fi
    case "$f" in */gui/*) ;; *)
      if [[ "$inc" == */gui/* ]] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<wx/' "$inc" 2>/dev/null; then
        complain "$f:$line: includes \"$inc\", which brings wxWidgets outside a gui/ folder"
      fi ;;
    esac
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" || true)
  case "$f" in */gui/*) ;; *)
    while IFS= read -r hit; do
      complain "$f:${hit%%:*}: includes wxWidgets outside a gui/ folder"
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<wx/' "$f" || true)
    ;;
  esac
done < <(if [[ "$(git rev-parse --show-toplevel 2>/dev/null)" == "$top" ]]; then
           git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h'
         else
           find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||'
         fi)

[[ $status -eq 0 ]] && echo "layout: every include keeps to the folder order"
exit $status
