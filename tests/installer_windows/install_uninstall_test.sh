#!/usr/bin/env bash
# The Windows installer under Wine, one row of the table below per run: a silent install
# (/S), the installed programs at work (kxra.exe --version, the walkthrough with the
# installed kxra.exe on a drive made by the installed kxra-vdrive.exe, the password tool
# started from its Start-menu entry relocating into %APPDATA%\KXRA\PL1808), then the
# silent uninstall as the uninstall entry names it. The install folder's parent, the
# Start-menu folder and the registry's HKCU\Software and HKLM\Software must be as they
# were before, except for the user's own data, which stays or goes as the row says.
#
# usage: install_uninstall_test.sh INSTALLER ROW   (INSTALLER: .../kxra-<release>-setup.exe)
# Each run takes a Wine session of its own (a fresh prefix): the registry and the folders
# it compares are then touched by nothing else.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
scripts="$here/../../scripts"

# row              install switch  installs  uninstall switch  installed for  user data after
rows=(
  "per-user        -               1         -                 current        kept"
  "per-machine     /AllUsers       1         -                 all            kept"
  "per-machine-rm  /AllUsers       1         /RemoveUserData   all            removed"
  "per-user-rm     /CurrentUser    1         /RemoveUserData   current        removed"
  "per-user-again  -               2         -                 current        kept"
)

installer="$(realpath "${1:?usage: install_uninstall_test.sh INSTALLER ROW}")"
row_name="${2:?usage: install_uninstall_test.sh INSTALLER ROW}"
row=""
for r in "${rows[@]}"; do
  [ "${r%% *}" = "$row_name" ] && row="$r"
done
[ -n "$row" ] || {
  echo "install_uninstall_test: no row $row_name" >&2
  exit 2
}
read -r _ install_switch installs uninstall_switch installed_for user_data <<<"$row"
[ "$install_switch" = - ] && install_switch=""
[ "$uninstall_switch" = - ] && uninstall_switch=""

if [ "${KXRA_INSTALLER_TEST_OWN_SESSION:-}" != 1 ] || [ -z "${KXRA_WINE_SESSION:-}" ]; then
  # Leave the session this was started in (ctest's) and take one of its own.
  exec env -u KXRA_WINE_SESSION -u WINEPREFIX "$scripts/wine-session" \
    env KXRA_INSTALLER_TEST_OWN_SESSION=1 "$0" "$@"
fi

[ -f "$installer" ] || {
  echo "install_uninstall_test: no installer $installer (cmake --build --preset windows)" >&2
  exit 1
}
release="$(basename "$installer")"
release="${release#kxra-}"
release="${release%-setup.exe}"

fail() {
  echo "install_uninstall_test ($row_name): $*" >&2
  exit 1
}
say() { echo "== $row_name: $*"; }
# A Windows folder of the session (an environment variable's value) as a Linux path.
win_var() { wine cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }

case "$installed_for" in
  current)
    root_key=HKCU other_key=HKLM
    programs_w="$(win_var LOCALAPPDATA)\\Programs"
    menu_w="$(win_var APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs"
    ;;
  all)
    root_key=HKLM other_key=HKCU
    programs_w="$(win_var ProgramFiles)"
    menu_w="$(win_var ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs"
    ;;
esac
instdir_w="$programs_w\\Kestrel secure drive"
link_w="$menu_w\\Kestrel\\Kestrel secure drive.lnk"
instdir="$(unix_path "$instdir_w")"
programs="$(unix_path "$programs_w")"
menu="$(unix_path "$menu_w")"
appdata="$(unix_path "$(win_var APPDATA)")"
# The install folder's parent may not exist yet (a new user's AppData\Local\Programs): its
# parent is compared then, so a folder the installer made and left is seen.
compared="$programs"
[ -d "$compared" ] || compared="$(dirname "$programs")"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\KestrelSecureDrive'

work="$(mktemp -d "${TMPDIR:-/tmp}/kxra-installer.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# --- snapshots -----------------------------------------------------------------------------
tree() { # folder: every path under it with its kind and, for files, its size
  [ -d "$1" ] || return 0
  (cd "$1" && find . -printf '%y %s %p\n' | sed -E 's/^([^f]) [0-9]+ /\1 - /' | LC_ALL=C sort -k3)
}
registry() { # root (HKCU, HKLM): its Software branch as text, key by key
  local out="$work/export.reg"
  rm -f "$out"
  wine reg export "$1\\Software" "$(winepath -w "$out")" /y </dev/null >/dev/null 2>&1 ||
    fail "reg export $1\\Software failed"
  iconv -f UTF-16LE -t UTF-8 "$out" | tr -d '\r' | sed '1s/^\xEF\xBB\xBF//'
}
# Keys compared apart or not at all: the user's own data (checked below), Wine's own
# state, and the view settings the file manager keeps for the window an unlock opens.
not_compared='^\[HKEY_CURRENT_USER\\Software\\(Kestrel|Wine|Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced)(\\|\])'
compared_keys() { NOT_COMPARED="$not_compared" awk '/^\[/ { skip = ($0 ~ ENVIRON["NOT_COMPARED"]) } !skip'; }
snapshot() { # name
  tree "$compared" >"$work/$1.programs"
  tree "$menu" >"$work/$1.menu"
  registry HKCU | compared_keys >"$work/$1.hkcu"
  registry HKLM >"$work/$1.hklm"
}
reg_value() { # key value: the data of a REG_SZ value, or nothing (no key, no value)
  { wine reg query "$1" /v "$2" </dev/null 2>/dev/null || true; } | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# Each program's output through files: a window an unlock opens inherits them and may
# outlive the program.
run() { # program args...: its standard output, its exit code
  local code=0
  timeout 120 wine "$@" </dev/null >"$work/out" 2>"$work/err" || code=$?
  tr -d '\r' <"$work/out"
  [ "$code" -eq 0 ] || {
    tr -d '\r' <"$work/err" >&2
    return "$code"
  }
}

# --- install -------------------------------------------------------------------------------
snapshot before
[ ! -e "$instdir" ] || fail "$instdir_w exists before the install"

# A second install over the first is an update in place: one entry, one uninstall.
for _ in $(seq "$installs"); do
  say "silent install ${install_switch:-(default)}"
  # shellcheck disable=SC2086 # no switch is no argument
  run "$installer" /S $install_switch >/dev/null || fail "the installer failed (exit $?)"
done

expected_files="$(printf '%s\n' . ./VADEVODO.exe ./kxra-vdrive.exe ./kxra.exe ./uninstall.exe | LC_ALL=C sort)"
[ "$(cd "$instdir" 2>/dev/null && find . | LC_ALL=C sort)" = "$expected_files" ] ||
  fail "$instdir_w does not hold exactly the three programs and the uninstaller: $(ls -A "$instdir" 2>&1)"
[ -f "$(unix_path "$link_w")" ] || fail "no Start-menu entry $link_w"
grep -qaF "$instdir_w\\VADEVODO.exe" "$(unix_path "$link_w")" ||
  fail "the Start-menu entry does not start $instdir_w\\VADEVODO.exe"
[ "$(reg_value "$root_key\\$uninstall_key" DisplayVersion)" = "$release" ] ||
  fail "no uninstall entry of version $release in $root_key"
[ "$(reg_value "$root_key\\$uninstall_key" InstallLocation)" = "$instdir_w" ] ||
  fail "the uninstall entry names another folder than $instdir_w"
[ -z "$(reg_value "$other_key\\$uninstall_key" DisplayName)" ] ||
  fail "an uninstall entry in $other_key too"

# --- the installed programs at work --------------------------------------------------------
say "the installed programs"
[ "$(run "$instdir/kxra.exe" --version)" = "kxra $release" ] || fail "kxra.exe --version"
[ "$(run "$instdir/kxra-vdrive.exe" --version)" = "kxra-vdrive $release" ] || fail "kxra-vdrive.exe --version"
# The walkthrough with the installed kxra.exe and kxra-vdrive.exe (a path with spaces).
"$scripts/demo-walkthrough-windows" "$instdir" >"$work/walkthrough.log" 2>&1 || {
  tail -n 30 "$work/walkthrough.log" >&2
  fail "the walkthrough with the installed programs failed"
}

# The Start-menu entry starts the installed password tool, which places its copy in the
# user's instance folder and runs it from there; the installed file stays as it was.
say "the password tool from the Start menu"
installed_sum="$(sha256sum <"$instdir/VADEVODO.exe")"
copy="$appdata/KXRA/PL1808/VADEVODO.exe"
wine start "$link_w" </dev/null >/dev/null 2>&1 || fail "the Start-menu entry does not start"
for _ in $(seq 100); do
  [ -f "$copy" ] && cmp -s "$copy" "$instdir/VADEVODO.exe" && break
  sleep 0.2
done
cmp -s "$copy" "$instdir/VADEVODO.exe" || fail "the password tool placed no copy of itself in %APPDATA%\\KXRA\\PL1808"
[ "$(sha256sum <"$instdir/VADEVODO.exe")" = "$installed_sum" ] || fail "the installed VADEVODO.exe changed"
# The copy shows its dialog (no drive here): end it, in this session's prefix only.
wine taskkill /F /IM VADEVODO.exe </dev/null >/dev/null 2>&1 || true
# A setting of the user's, as the tray program keeps one.
wine reg add 'HKCU\Software\Kestrel\ \autorun' /v InstallerTest /d kept /f </dev/null >/dev/null 2>&1 ||
  fail "could not write a setting"

# --- uninstall -----------------------------------------------------------------------------
quiet="$(reg_value "$root_key\\$uninstall_key" QuietUninstallString)"
uninstaller_w="${quiet#\"}"
uninstaller_w="${uninstaller_w%%\"*}"
[ "$uninstaller_w" = "$instdir_w\\uninstall.exe" ] || fail "QuietUninstallString is $quiet"
[ "${quiet#*\" }" = "/S" ] || fail "QuietUninstallString is $quiet"
say "silent uninstall ${uninstall_switch:-(default)}"
# shellcheck disable=SC2086 # no switch is no argument
run "$(unix_path "$uninstaller_w")" /S $uninstall_switch >/dev/null || fail "the uninstaller failed (exit $?)"
# The uninstaller runs on from a copy in %TEMP% (so it can remove itself): wait for the
# copy of this session's prefix to end.
uninstaller_running() {
  local proc exe
  for proc in /proc/[0-9]*; do
    exe=""
    IFS= read -r -d '' exe <"$proc/cmdline" 2>/dev/null || true
    [[ "$exe" == *'\~nsu'*'.tmp\Un.exe' ]] || continue
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "$proc/environ" 2>/dev/null && return 0
  done
  return 1
}
deadline=$((SECONDS + 60))
while uninstaller_running && [ "$SECONDS" -lt "$deadline" ]; do
  sleep 0.1
done
! uninstaller_running || fail "the uninstaller still runs after 60 s"

snapshot after
status=0
for part in programs menu hkcu hklm; do
  if ! diff -u "$work/before.$part" "$work/after.$part" >"$work/$part.diff"; then
    echo "install_uninstall_test ($row_name): left behind in $part:" >&2
    cat "$work/$part.diff" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1

setting="$(reg_value 'HKCU\Software\Kestrel\ \autorun' InstallerTest)"
case "$user_data" in
  kept)
    [ -f "$copy" ] || fail "the uninstaller removed the user's %APPDATA%\\KXRA"
    [ "$setting" = kept ] || fail "the uninstaller removed the user's settings"
    ;;
  removed)
    [ ! -e "$appdata/KXRA" ] || fail "%APPDATA%\\KXRA is still there after $uninstall_switch"
    [ -z "$setting" ] || fail "HKCU\\Software\\Kestrel is still there after $uninstall_switch"
    ;;
esac
say "nothing left behind; the user's data $user_data"
