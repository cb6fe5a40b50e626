# Run once inside the lane's new Debian root (mmdebstrap's customize hook).
set -e
# The user of the HID case: an ordinary account in plugdev.
useradd --create-home --uid 1000 --groups plugdev --shell /bin/bash kuser
# Without logind there is no session for polkit to ask about: the disk service's
# mount, unmount, rescan and power-off are granted to plugdev, as on a system without seats.
mkdir -p /etc/polkit-1/rules.d
cat >/etc/polkit-1/rules.d/50-kxra-lane.rules <<'RULES'
polkit.addRule(function(action, subject) {
    var granted = ["org.freedesktop.udisks2.filesystem-mount",
                   "org.freedesktop.udisks2.filesystem-mount-other-seat",
                   "org.freedesktop.udisks2.filesystem-unmount-others",
                   "org.freedesktop.udisks2.rescan",
                   "org.freedesktop.udisks2.eject-media",
                   "org.freedesktop.udisks2.eject-media-other-seat",
                   "org.freedesktop.udisks2.power-off-drive",
                   "org.freedesktop.udisks2.power-off-drive-other-seat"];
    if (granted.indexOf(action.id) >= 0 && subject.isInGroup("plugdev"))
        return polkit.Result.YES;
});
RULES
echo kxra-lane >/etc/hostname
systemd-machine-id-setup >/dev/null 2>&1 || dbus-uuidgen >/etc/machine-id
