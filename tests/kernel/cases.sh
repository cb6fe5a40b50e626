#!/bin/bash
# The lane's cases, run as root inside the guest (tests/kernel/guest_init.sh): udev,
# dbus, polkitd and udisksd are started, virtual drives are attached as USB devices
# (kxra-vdrive attach) and the built kxra is judged by the drive's pages
# (kxra-vdrive inspect) and by the files on its units. Prints "N passed, N failed".
set -u
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LANG=C.UTF-8 SYSTEMD_IGNORE_CHROOT=1 QT_QPA_PLATFORM=offscreen
B=/lane/build
R=/lane/results
[ -e /dev/fd ] || ln -s /proc/self/fd /dev/fd
exec > >(tee -a "$R/cases.log" >/dev/console) 2>&1

passed=0
failed=0
say() { echo "cases: $*"; }
t() { timeout --kill-after=5 "${LIMIT:-120}" "$@"; }
vd() { t "$B/kxra-vdrive" "$@"; }
as_user() { # runs as kuser, in the group plugdev, with a runtime folder of its own
  t setpriv --reuid=1000 --regid=1000 --init-groups \
    env HOME=/home/kuser XDG_RUNTIME_DIR=/run/user/1000 USER=kuser "$@"
}
# Every program started costs a third of a second on the emulated core: the waits and
# checks below use the shell's own means (a read with a time-out on a fifo nobody
# writes to instead of sleep, files read by the shell) and udev's own waiting.
nap() { read -r -t "$1" -u 8 || true; }
file_has() { # FILE TEXT: a line of the file holds the text
  local line
  [ -r "$1" ] || return 1
  while IFS= read -r line; do [[ $line == *"$2"* ]] && return 0; done <"$1"
  return 1
}
running() { # DIR: its attach process is still there
  local pid
  [ -r "$1.pid" ] && read -r pid <"$1.pid" && kill -0 "$pid" 2>/dev/null
}
run_case() { # NAME FUNCTION: each case attaches what it needs; whatever it leaves is unplugged
  local name="$1"
  shift
  if [ -n "${only:-}" ] && [[ " $only " != *" $name "* ]]; then
    return 0
  fi
  say "== $name"
  local begin=$SECONDS
  local ok=0
  "$@" || ok=1
  for d in "$D1" "$D2"; do
    running "$d" && detach "$d"
  done
  if [ $ok = 0 ]; then
    passed=$((passed + 1))
    echo "PASS $name ($((SECONDS - begin)) s)"
  else
    failed=$((failed + 1))
    echo "FAIL $name ($((SECONDS - begin)) s)"
    { echo "== after $name"; dmesg -c; } >>"$R/dmesg.log" 2>&1
  fi
}
expect() { # DESCRIPTION COMMAND...: the command must succeed
  local what="$1"
  shift
  if "$@"; then return 0; fi
  say "expected: $what"
  return 1
}

# --- the services a desktop has ---
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mkdir -p /dev/pts /dev/shm /run/udev /run/dbus /run/user/1000 /etc/udev/rules.d
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mkfifo /tmp/lane.nap && exec 8<>/tmp/lane.nap
# KXRA_LANE_CASES on the host: only these cases (with the ones they build on).
[ -r "$R/only" ] && read -r only <"$R/only"
chown kuser:kuser /run/user/1000
chmod 700 /run/user/1000
# The shipped rule, where cmake --install puts it.
cp $B/packaging/70-kestrel-secure-drive.rules /lib/udev/rules.d/
# A seat with kuser's session active, as logind records it: udev's uaccess (73-seat-late)
# then gives that user the nodes the shipped rule tags.
mkdir -p /run/systemd/seats /run/systemd/sessions /run/systemd/users
printf 'IS_SEAT0=1\nCAN_MULTI_SESSION=1\nCAN_TTY=1\nCAN_GRAPHICAL=1\nACTIVE=c1\nACTIVE_UID=1000\nSESSIONS=c1\nUIDS=1000\n' \
  >/run/systemd/seats/seat0
/lib/systemd/systemd-udevd --daemon --resolve-names=never
udevadm trigger --type=devices --action=add
udevadm settle --timeout=30
dbus-daemon --system --fork
/usr/lib/polkit-1/polkitd --no-debug >"$R/polkitd.log" 2>&1 &
/usr/libexec/udisks2/udisksd --no-debug >"$R/udisksd.log" 2>&1 &
for ((i = 0; i < 100; i++)); do
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.UDisks2 2>/dev/null | grep -q true && break
  nap 0.2
done
say "services up after $SECONDS s"

# --- drives ---
serial_of() { # DIR: the drive's serial, as its state file keeps it
  local line
  while IFS= read -r line; do [[ $line == serial=* ]] && echo "${line#serial=}"; done <"$1/state"
}
unit_link() { # SERIAL LUN: the link udev makes for the unit (the drive's INQUIRY names)
  local product=USER_DRV
  [ "$2" = 1 ] && product=MANAGE_DRV
  echo "/dev/disk/by-id/usb-Kestrel_${product}_${1}-0:${2}"
}
attach() { # DIR [--hid]: in the background, until udev has handled both units
  local dir="$1" serial
  shift
  serial="$(serial_of "$dir")"
  "$B/kxra-vdrive" attach "$dir" "$@" >>"$R/attach.log" 2>&1 &
  echo $! >"$dir.pid"
  if t udevadm wait --timeout=30 "$(unit_link "$serial" 0)" "$(unit_link "$serial" 1)"; then
    udevadm settle --timeout=30
    return 0
  fi
  say "the units of $serial did not appear"
  return 1
}
gone() { # DIR: the attach process ended (at most 20 s)
  local pid
  read -r pid <"$1.pid" || return 1
  timeout 20 tail --pid="$pid" -s 0.2 -f /dev/null && udevadm settle --timeout=30
}
detach() { vd unplug "$1" && gone "$1"; }
unit() { # SERIAL LUN: the unit's whole-disk node
  local link
  link="$(unit_link "$1" "$2")"
  [ -e "$link" ] && readlink -f "$link"
}
sectors() { # NODE: the size the kernel gives the disk
  local n
  read -r n <"/sys/block/${1##*/}/size" && echo "$n"
}
mounted_at() { # NODE: where it is mounted, nothing when it is not
  local line rest
  while IFS= read -r line; do
    rest="${line#* - * }" # mountinfo: ... MOUNTPOINT ... - TYPE SOURCE OPTIONS
    if [ "${rest%% *}" = "$1" ]; then
      read -r _ _ _ _ line _ <<<"$line"
      echo "$line"
      return 0
    fi
  done </proc/self/mountinfo
}
area0_is() { # DIR open|closed: area 0 as the drive's pages have it
  vd inspect "$1" | grep -q "^area 0: .*, $2,"
}
area0_closed() { area0_is "$1" closed; }
failures_are() { # DIR N: the drive's failure counter (page 3)
  vd inspect "$1" | grep -q "^page 3: .*, failures $2,"
}
users_node() { getfacl -cp "$1" 2>/dev/null | grep -q '^user:kuser:rw'; }
json_fields() { # JSON FIELD...: the fields' values, one line, tab-separated
  local json="$1"
  shift
  jq -r "[$(IFS=,; echo "$*")] | @tsv" <<<"$json"
}

D1=/tmp/drive1 # an administrator's drive with an initial password
D2=/tmp/drive2 # a drive without one: the user registers the first
printf 'Init#2024\n' | vd create "$D1" --serial LANE1 --initial-password-file - --first-use normal \
  --fail-limit 5 >/dev/null
vd create "$D2" --serial LANE2 --no-admin-key >/dev/null
S1=LANE100000000000
S2=LANE200000000000

case_discovery() {
  attach "$D1" || return 1
  local json
  json="$(t "$B/kxra" status --json)" || { say "status failed"; return 1; }
  echo "$json"
  local u0 u1 model serial route user manage open
  u0="$(unit $S1 0)"
  u1="$(unit $S1 1)"
  IFS=$'\t' read -r model serial route user manage open < <(json_fields "$json" .model .serial .route \
    .volumes.user.unit .volumes.management.unit .volumes.user.open)
  expect "model" [ "$model" = QVX7-PKDL ] &&
    expect "serial" [ "$serial" = "$S1" ] &&
    expect "route scsi for root" [ "$route" = scsi ] &&
    expect "user unit $u0" [ "$user" = "$u0" ] &&
    expect "management unit $u1" [ "$manage" = "$u1" ] &&
    expect "user unit closed" [ "$open" = false ] &&
    expect "no medium while closed" [ "$(sectors "$u0")" = 0 ] &&
    expect "udev's serial" [ "$(udevadm info --query=property --property=ID_SERIAL_SHORT --value "$u1")" = "$S1" ]
}

case_hid_user() {
  # A drive in its storage personality: an ordinary user cannot send vendor commands,
  # so kxra switches the drive to HID (through usbfs) and reaches it through hidraw;
  # both nodes are the user's by the shipped rule and udev's seat access.
  attach "$D1" || return 1
  local out json route open hid
  out="$(printf 'Init#2024\n' | as_user "$B/kxra" --password-stdin unlock)" || { say "unlock failed"; return 1; }
  say "unlocked at $out"
  json="$(as_user "$B/kxra" status --json)" || { say "status failed"; return 1; }
  echo "$json"
  IFS=$'\t' read -r route open hid < <(json_fields "$json" .route .volumes.user.open .volumes.management.unit)
  expect "route hid" [ "$route" = hid ] &&
    expect "the user may use $hid by an ACL" users_node "$hid" &&
    expect "open" [ "$open" = true ] && expect "area 0 open on the drive" area0_is "$D1" open &&
    expect "mounted at $out" [ -n "$out" ] && expect "mount point is a mount" mountpoint -q "$out" &&
    expect "lock" as_user "$B/kxra" lock &&
    expect "not mounted after lock" [ -z "$(mounted_at "$(unit $S1 0)1")" ] &&
    expect "area 0 closed on the drive" area0_closed "$D1"
}

case_scsi_route() {
  attach "$D2" || return 1
  local mp u0
  u0="$(unit $S2 0)"
  mp="$(printf 'Pass-1234\nPass-1234\nlane hint\n' | t "$B/kxra" --password-stdin register)" ||
    { say "register failed"; return 1; }
  say "registered; the unit is at $mp"
  expect "the unit got its medium" [ "$(sectors "$u0")" -gt 0 ] &&
    expect "UDisks2 mounted its partition" [ "$(mounted_at "${u0}1")" = "$mp" ] &&
    expect "write a file" sh -c "echo kept-across-lock >'$mp/lane.txt' && sync" &&
    expect "lock" t "$B/kxra" lock &&
    expect "unmounted" [ -z "$(mounted_at "${u0}1")" ] &&
    expect "the kernel sees no medium" [ "$(sectors "$u0")" = 0 ] &&
    expect "area 0 closed on the drive" area0_closed "$D2" &&
    expect "status says closed" [ "$(json_fields "$(t "$B/kxra" status --json)" .volumes.user.open)" = false ] &&
    mp="$(printf 'Pass-1234\n' | t "$B/kxra" --password-stdin unlock)" &&
    expect "the file is back" file_has "$mp/lane.txt" kept-across-lock &&
    expect "lock again" t "$B/kxra" lock
}

start_watch() { # DIR PASSWORD: kxra unlock --watch in the background, its pid in $watch
  # timeout is the background job itself, so that $watch is the process that ends with kxra
  printf '%s\n' "$2" | timeout --kill-after=5 300 "$B/kxra" --password-stdin unlock --watch \
    >"$R/watch.log" 2>&1 &
  watch=$!
}
ended_within() { # SECONDS PID: the process ended in time
  timeout "$1" tail --pid="$2" -s 0.2 -f /dev/null
}
watch_ends_with_the_drive() { # DIR LEFT: judged after the unplug at SECONDS=LEFT
  local ended=0
  ended_within 20 $watch || ended=1
  say "the watch ended $((SECONDS - $2)) s after the drive was unplugged"
  [ $ended = 0 ] || kill $watch 2>/dev/null
  cat "$R/watch.log"
  expect "the watch ended with the drive (at most 20 s)" [ $ended = 0 ] && expect "exit 0" wait $watch &&
    expect "it says why" file_has "$R/watch.log" "the drive was removed; the watch ends" &&
    expect "area 0 closed by the unplug" area0_closed "$1"
}

case_monitor() {
  # The watch holds the open unit; the drive leaves the bus while it watches.
  attach "$D2" || return 1
  local watch
  start_watch "$D2" Pass-1234
  for ((i = 0; i < 300; i++)); do
    file_has "$R/watch.log" "kxra: watching the user unit" && break
    kill -0 $watch 2>/dev/null || break
    nap 0.2
  done
  expect "the watch began" file_has "$R/watch.log" "kxra: watching the user unit" || return 1
  expect "the watched unit is mounted" [ -n "$(mounted_at "$(unit $S2 0)1")" ] || return 1
  local left=$SECONDS
  detach "$D2" || return 1
  watch_ends_with_the_drive "$D2" $left
}

case_monitor_unplug_at_unlock() {
  # The drive leaves as soon as the unit is mounted, while kxra still finishes the
  # unlock: the watch begins after the removal's events went by.
  attach "$D2" || return 1
  local watch part
  part="$(unit $S2 0)1"
  start_watch "$D2" Pass-1234
  for ((i = 0; i < 600; i++)); do
    [ -n "$(mounted_at "$part")" ] && break
    kill -0 $watch 2>/dev/null || break
    nap 0.05
  done
  expect "the unit is mounted" [ -n "$(mounted_at "$part")" ] || return 1
  local left=$SECONDS began="the drive left before the watch began"
  vd unplug "$D2" || return 1
  file_has "$R/watch.log" "kxra: watching the user unit" && began="the watch had begun when the drive was unplugged"
  say "$began"
  gone "$D2" || return 1
  watch_ends_with_the_drive "$D2" $left
}

case_unplug_mid_command() {
  attach "$D2" || return 1
  # The drive counts every command it sees, the kernel's own among them: the admission
  # (kxra status) is counted first; the unlock's secure session follows it, and the
  # drive goes ten commands into that.
  vd fault "$D2" --fail 1000000000 >/dev/null
  t "$B/kxra" status >/dev/null || return 1
  local n
  n="$(vd fault "$D2" | sed -n 's/^commands counted: //p')"
  vd fault "$D2" --clear
  say "the admission took $n commands; the drive goes at $((n + 10))"
  vd fault "$D2" --unplug $((n + 10)) >/dev/null
  local rc=0
  printf 'Pass-1234\n' | t "$B/kxra" --password-stdin unlock >"$R/cut.out" 2>"$R/cut.err" || rc=$?
  cat "$R/cut.err"
  expect "a failure exit" [ $rc -ne 0 ] && expect "not a time-out" [ $rc -ne 124 ] &&
    expect "a message" [ -s "$R/cut.err" ] && expect "the device left the bus" gone "$D2" || return 1
  attach "$D2" || return 1
  local mp
  mp="$(printf 'Pass-1234\n' | t "$B/kxra" --password-stdin unlock)" &&
    expect "the file survived" file_has "$mp/lane.txt" kept-across-lock &&
    expect "no failure counted" failures_are "$D2" 0 &&
    expect "lock" t "$B/kxra" lock
}

case_safe_removal() {
  attach "$D2" || return 1
  printf 'Pass-1234\n' | t "$B/kxra" --password-stdin unlock >/dev/null || return 1
  expect "remove" t "$B/kxra" remove &&
    expect "the device left the bus" gone "$D2" &&
    expect "no unit left" [ ! -e "$(unit_link $S2 0)" ] && expect "no unit left" [ ! -e "$(unit_link $S2 1)" ] &&
    expect "closed by the power-off" area0_closed "$D2" &&
    expect "the attach saw the power-off" file_has "$R/attach.log" "detached $S2: the kernel removed the device"
}

case_user_format() {
  attach "$D1" || return 1
  local mp u0
  u0="$(unit $S1 0)"
  mp="$(printf 'Init#2024\n' | t "$B/kxra" --password-stdin unlock)" || return 1
  expect "a file on the unit before the format" sh -c "echo gone-after-format >'$mp/old.txt' && sync" || return 1
  expect "user format" sh -c "printf 'Init#2024\n' | timeout 300 '$B/kxra' --yes --password-stdin user-format" || return 1
  mp="$(printf 'Init#2024\n' | t "$B/kxra" --password-stdin unlock)" || { say "the initial password did not open"; return 1; }
  expect "the formatted unit is mounted" [ -n "$mp" ] && expect "mount point is a mount" mountpoint -q "$mp" &&
    expect "a fresh unit" [ ! -e "$mp/old.txt" ] || return 1
  umount "$mp" || return 1
  expect "fsck.fat accepts it" fsck.fat -n "${u0}1" &&
    expect "lock" t "$B/kxra" lock
}

case_desktop_monitor() {
  # The desktop's monitor: VADEVODO.exe opens a drive this PC is registered for by itself
  # (AutoLogin), hides and watches the unit; the drive leaves the bus and the program ends.
  attach "$D1" || return 1
  printf 'Init#2024\n' | HOME=/root t "$B/kxra" --password-stdin autologin register --id-name LANEDRV \
    >"$R/autologin.log" 2>&1 || { cat "$R/autologin.log"; say "the AutoLogin registration failed"; return 1; }
  # Started from its instance folder, the program shows its dialog itself (from anywhere
  # else it starts such a copy with its output silenced).
  local copy=/root/.local/share/KXRA/PL1808/VADEVODO.exe desktop left started=$SECONDS
  mkdir -p "${copy%/*}" && cp "$B/VADEVODO.exe" "$copy" || return 1
  HOME=/root QT_LOGGING_RULES="kxra.debug=true" timeout --kill-after=5 300 "$copy" >"$R/desktop.log" 2>&1 &
  desktop=$!
  for ((i = 0; i < 600; i++)); do
    file_has "$R/desktop.log" "monitor: watching the user unit" && break
    kill -0 $desktop 2>/dev/null || break
    nap 0.2
  done
  say "the desktop watched after $((SECONDS - started)) s"
  expect "the desktop watches the unit it opened" file_has "$R/desktop.log" "monitor: watching the user unit" &&
    expect "area 0 open on the drive" area0_is "$D1" open &&
    expect "the unit is mounted" [ -n "$(mounted_at "$(unit $S1 0)1")" ] || { cat "$R/desktop.log"; return 1; }
  left=$SECONDS
  detach "$D1" || return 1
  local ended=0
  ended_within 20 "$desktop" || ended=1
  say "the desktop ended $((SECONDS - left)) s after the drive was unplugged"
  [ $ended = 0 ] || kill "$desktop" 2>/dev/null
  cat "$R/desktop.log"
  expect "the desktop ended with the drive (at most 20 s)" [ $ended = 0 ] && expect "exit 0" wait $desktop &&
    expect "it ended for the removal" file_has "$R/desktop.log" "monitor ends: the drive was removed" &&
    expect "area 0 closed by the unplug" area0_closed "$D1"
}

run_case discovery case_discovery
run_case hid-route-as-user case_hid_user
run_case scsi-route case_scsi_route
run_case monitor-and-detach case_monitor
run_case monitor-unplug-at-unlock case_monitor_unplug_at_unlock
run_case unplug-mid-command case_unplug_mid_command
run_case safe-removal case_safe_removal
run_case user-format case_user_format
run_case desktop-monitor-and-detach case_desktop_monitor

dmesg >>"$R/dmesg.log" 2>/dev/null
echo "$passed passed, $failed failed" | tee "$R/summary"
[ "$failed" = 0 ]
