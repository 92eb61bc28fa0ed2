#!/usr/bin/env bash
# Checks a built zova-console .deb: control fields, what it installs (and what it must never
# install), the desktop entry and its icon, that no pass phrase ships, and that the programs start
# from an extracted copy. With ZOVA_PACKAGE_REAL_INSTALL=1 (root or sudo) it also installs the
# package with apt-get and removes it again; by default the machine is left untouched.
#
# usage: check_deb.sh PACKAGE.deb [PROGRAMS_FILE]
#   PROGRAMS_FILE, written by the build (build/pkg/zova-package-programs.txt), lists the programs
#   usr/bin must hold, one a line. Without it zova-console is required and zova-cli optional.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 PACKAGE.deb [PROGRAMS_FILE]" >&2
  exit 2
fi
deb=$(realpath "$1")
programs_file=${2:-}
repo=$(cd "$(dirname "$0")/../.." && pwd)

failures=0
fail() {
  echo "check_deb: FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- control file
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zova-console ] || fail "Package is '$(field Package)', not zova-console"
project_version=$(sed -n 's/^project(zova_console VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
[ "$(field Version)" = "$project_version" ] ||
  fail "Version is '$(field Version)', the project's is '$project_version'"
depends=$(field Depends)
has_dep() { grep -qE "(^|, *)$1( |,|$)" <<<"$depends"; }
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libzip4; do
  has_dep "$p" || fail "Depends does not name $p: '$depends'"
done

# --- contents
mapfile -t paths < <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||')
has_path() { printf '%s\n' "${paths[@]}" | grep -qxE "$1"; }

mapfile -t shipped < <(printf '%s\n' "${paths[@]}" | sed -n 's|^usr/bin/\([^/]\{1,\}\)$|\1|p' | sort)
if [ -n "$programs_file" ]; then
  mapfile -t expected < <(grep -v '^$' "$programs_file" | sort)
else
  expected=(zova-console)
  has_path 'usr/bin/zova-cli' && expected+=(zova-cli)
  mapfile -t expected < <(printf '%s\n' "${expected[@]}" | sort)
fi
[ "${shipped[*]}" = "${expected[*]}" ] ||
  fail "usr/bin holds '${shipped[*]}', expected '${expected[*]}'"

for p in "${paths[@]}"; do
  case "${p##*/}" in
    zova-sim* | zova-make-package* | bench_* | tst_* | fuzz_* | *.a | *.h)
      fail "the package must not install $p" ;;
  esac
  case "$p" in
    usr/* | '') ;;
    *) fail "installed outside /usr: $p" ;;
  esac
done
has_path 'usr/share/applications/zova-console\.desktop' || fail "no desktop entry"

# --- extracted copy
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

desktop="$root/usr/share/applications/zova-console.desktop"
if [ -f "$desktop" ]; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
  fi
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -n "$exec_program" ] && [ -x "$root/usr/bin/${exec_program##*/}" ] ||
    fail "the desktop entry runs '$exec_program', which the package does not install"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  icon_files=("$root"/usr/share/icons/hicolor/*/apps/"$icon".png
              "$root"/usr/share/icons/hicolor/scalable/apps/"$icon".svg)
  found_icon=0
  for f in "${icon_files[@]}"; do
    [ -f "$f" ] || continue
    found_icon=1
    # An icon in the wrong size folder is scaled badly or skipped by the desktop.
    size=$(basename "$(dirname "$(dirname "$f")")")
    if [[ $size =~ ^([0-9]+)x([0-9]+)$ ]]; then
      file -b "$f" | grep -q "PNG image data, ${BASH_REMATCH[1]} x ${BASH_REMATCH[2]}," ||
        fail "$(file -b "$f") installed as a ${size} icon"
    fi
  done
  [ $found_icon = 1 ] || fail "no icon '$icon' under usr/share/icons/hicolor"
fi

# The firmware pass phrase is a deployment setting: none may ship, not even the demo one.
while IFS= read -r -d '' ini; do
  if grep -qE '^[[:space:]]*zip_password[[:space:]]*=[[:space:]]*[^[:space:]]' "$ini"; then
    fail "${ini#"$root"/} sets a zip_password"
  fi
done < <(find "$root" -type f -name '*.ini*' -print0)
if grep -rlaF 'zova-demo-passphrase' "$root" >/dev/null; then
  fail "the demo pass phrase is in the package: $(grep -rlaF 'zova-demo-passphrase' "$root" | tr '\n' ' ')"
fi

# The programs must run from the package's own files, with no library of the build tree.
mkdir "$root/home"
export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" QT_QPA_PLATFORM=offscreen
unset LD_LIBRARY_PATH
for program in "${shipped[@]}"; do
  if ldd "$root/usr/bin/$program" | grep -q 'not found'; then
    fail "$program: unresolved libraries: $(ldd "$root/usr/bin/$program" | grep 'not found' | tr -s ' \n' ' ')"
  fi
done

if [ -x "$root/usr/bin/zova-cli" ]; then
  if ! (cd "$root/home" && timeout 30 "$root/usr/bin/zova-cli" --help >cli-help.txt 2>&1); then
    fail "zova-cli --help failed: $(cat "$root/home/cli-help.txt")"
  elif [ ! -s "$root/home/cli-help.txt" ]; then
    fail "zova-cli --help printed nothing"
  fi
fi

console_starts() { # console_starts PROGRAM: the console starts and keeps running
  local rc=0
  (cd "$root/home" && timeout 30 "$1" --version >version.txt 2>&1) || rc=$?
  if [ $rc -ne 0 ] || [ "$(cat "$root/home/version.txt")" != "zova-console $project_version" ]; then
    fail "$1 --version: exit $rc, printed: $(cat "$root/home/version.txt")"
    return
  fi
  # Started normally it must still be running (window up) when timeout ends it.
  rc=0
  (cd "$root/home" && timeout 5 "$1" >run.txt 2>&1) || rc=$?
  [ $rc -eq 124 ] || fail "$1 ended with exit $rc within 5 s: $(cat "$root/home/run.txt")"
}
console_starts "$root/usr/bin/zova-console"

# --- real install and removal, only on request
if [ "${ZOVA_PACKAGE_REAL_INSTALL:-0}" = 1 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  installed() { dpkg-query -W -f='${Status}' zova-console 2>/dev/null | grep -q 'install ok installed'; }
  if installed; then
    fail "zova-console is already installed here; the install test leaves it alone"
  elif ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb"; then
    fail "apt-get install $deb failed"
  else
    for f in /usr/bin/zova-console /usr/share/applications/zova-console.desktop; do
      [ -f "$f" ] || fail "installed package lacks $f"
    done
    [ "$(command -v zova-console)" = /usr/bin/zova-console ] || fail "zova-console not on PATH"
    console_starts zova-console
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq zova-console ||
      fail "apt-get remove zova-console failed"
    ! installed || fail "zova-console still installed after apt-get remove"
    while IFS= read -r p; do
      [ ! -f "/$p" ] || fail "/$p left behind after removal"
    done < <(printf '%s\n' "${paths[@]}" | grep -v '/$')
  fi
fi

if [ $failures -ne 0 ]; then
  echo "check_deb: $failures failure(s) in $deb" >&2
  exit 1
fi
echo "check_deb: $deb OK (programs: ${shipped[*]})"
