#!/usr/bin/env bash
# One drive folder, two builds: the Linux programs and the Windows programs (under Wine)
# take turns on the same drive (each command by one build, the next by the other), and
# after every step both builds' `kxra status --json` must say the same, the Windows mount
# point being the same folder as Wine names it (Z:\ is /).
#
# usage: one_drive_both_builds.sh LINUX_BUILD WINDOWS_BUILD   (inside scripts/wine-session)
# Exit 77 (skipped) when the Linux build is not there.
set -euo pipefail

linux="$1"
windows="$2"
for program in "$linux/kxra" "$linux/kxra-vdrive"; do
  if [ ! -x "$program" ]; then
    echo "one_drive_both_builds: no Linux build at $linux (cmake --build --preset default): skipped"
    exit 77
  fi
done
if [ -z "${WINEPREFIX:-}" ]; then
  echo "one_drive_both_builds: not in a Wine session (scripts/wine-session)" >&2
  exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kxra-both.XXXXXX")"
trap 'rm -rf "$work"' EXIT
drive="$work/drive"
bus_linux="$work/bus-linux"
bus_windows="$work/bus-windows"
mkdir -p "$bus_linux" "$bus_windows" "$work/home/.config"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES KXRA_TRACE
# No session bus: nothing reaches a keyring of the person running the test.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"

lx() { KXRA_VBUS="$bus_linux" "$linux/kxra" "$@"; }
# The Windows program's output goes through files: the file manager an unlock opens
# inherits the descriptors of the process that opened it and outlives it, and a pipe it
# holds would never end.
wx() {
  local code=0
  KXRA_VBUS="$bus_windows" timeout 120 wine "$windows/kxra.exe" "$@" >"$work/wx.out" 2>"$work/wx.err" || code=$?
  tr -d '\r' <"$work/wx.out"
  tr -d '\r' <"$work/wx.err" >&2
  return "$code"
}
wvdrive() { KXRA_VBUS="$bus_windows" timeout 120 wine "$windows/kxra-vdrive.exe" "$@" | tr -d '\r'; }

fail() {
  echo "one_drive_both_builds: $*" >&2
  exit 1
}

# The drive is plugged by the Windows build; the Linux bus gets the same entry with the
# folder as Linux names it, as one drive seen on two machines' buses would be.
mirror_entry() {
  local serial
  serial="$(ls "$bus_windows")"
  [ -n "$serial" ] || fail "no drive on the Windows bus"
  sed 's|^dir=.*$|dir='"$drive"'|' "$bus_windows/$serial" >"$bus_linux/.$serial"
  mv "$bus_linux/.$serial" "$bus_linux/$serial"
}

# Both statuses as JSON with the Windows mount points turned into Linux paths; they must
# be equal, field by field.
compare() {
  local step="$1"
  mirror_entry
  lx status --json >"$work/linux.json" || fail "$step: the Linux build's status failed"
  wx status --json >"$work/windows.json" || fail "$step: the Windows build's status failed"
  python3 - "$step" "$work/linux.json" "$work/windows.json" <<'EOF' || exit 1
import json, sys

step, linux_file, windows_file = sys.argv[1:]

def as_linux(value):
    if isinstance(value, dict):
        return {key: as_linux(v) for key, v in value.items()}
    if isinstance(value, list):
        return [as_linux(v) for v in value]
    if isinstance(value, str) and value.startswith("Z:\\"):
        return "/" + value[3:].replace("\\", "/")
    return value

linux = json.load(open(linux_file, encoding="utf-8"))
windows = as_linux(json.load(open(windows_file, encoding="utf-8")))
if linux != windows:
    print(f"one_drive_both_builds: {step}: the builds disagree", file=sys.stderr)
    for key in sorted(set(linux) | set(windows)):
        if linux.get(key) != windows.get(key):
            print(f"  {key}: linux {linux.get(key)!r}, windows {windows.get(key)!r}", file=sys.stderr)
    sys.exit(1)
print(f"{step}: both builds say {json.dumps(linux, ensure_ascii=False, sort_keys=True)}")
EOF
}

# Made by the Linux build as the administrator's tool leaves it: an initial password that
# must be changed, a hint, a failure limit, a Pin-code base and an ID-Name.
printf 'Init#2024\n' | "$linux/kxra-vdrive" create "$drive" --serial BOTH0001 --initial-password-file - \
  --hint "the first one" --fail-limit 3 --pin-base 4660 --id-name "Büro-7" >/dev/null
wvdrive plug "$(winepath -w "$drive")" >/dev/null || fail "the Windows build cannot plug a drive the Linux build made"
compare "1. made by the Linux build"

# The first unlock demands the change: current, new, confirmation, hint.
wx --password-stdin unlock <<<$'Init#2024\nNew#Pass1\nNew#Pass1\nthe second one' >/dev/null \
  || fail "the Windows build's first unlock failed"
compare "2. changed and opened by the Windows build"

lx lock || fail "the Linux build cannot lock what the Windows build opened"
compare "3. locked by the Linux build"

set +e
lx --password-stdin unlock <<<'Wrong#000' >/dev/null 2>&1
code=$?
set -e
[ "$code" -eq 4 ] || fail "a wrong password through the Linux build: exit $code, not 4"
compare "4. a wrong password counted by the Linux build"

wx --password-stdin unlock <<<'New#Pass1' >/dev/null || fail "the Windows build cannot unlock with the new password"
compare "5. opened again by the Windows build"
wx lock || fail "the Windows build cannot lock"

# Three wrong passwords are allowed, the fourth locks the drive.
for _ in 1 2 3 4; do
  wx --password-stdin unlock <<<'Wrong#001' >/dev/null 2>&1 || true
done
compare "6. locked after wrong passwords through the Windows build"
grep -q '"locked":true' "$work/linux.json" || fail "the drive is not locked after four wrong passwords"
