#!/bin/busybox sh
# /init of the lane's initramfs: loads the modules, stacks a tmpfs over the read-only
# Debian root shared by the host, mounts the build output (read-only), the repository
# (read-only) and the results folder (writable), runs the cases in that root and
# powers off. Everything the cases print goes to the results folder and the console.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for m in $(cat /modules.order); do
  insmod "/lib/modules/$m" 2>/dev/null || echo "$m" >>/insmod-failed
done
p9() { mount -t 9p -o "trans=virtio,version=9p2000.L,msize=262144$3" "$1" "$2"; }
mkdir -p /lower /rw /newroot
p9 lroot /lower ",ro,cache=loose" || echo "init: the Debian root is not shared"
mount -t tmpfs -o size=512m tmpfs /rw
mkdir -p /rw/upper /rw/work
mount -t overlay overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work /newroot ||
  echo "init: overlay failed"
for d in proc sys dev; do mount --move "/$d" "/newroot/$d"; done
mkdir -p /newroot/lane/build /newroot/lane/repo /newroot/lane/results
p9 lbuild /newroot/lane/build ",ro,cache=loose"
p9 lrepo /newroot/lane/repo ",ro"
p9 lresults /newroot/lane/results ""
# A copy: bash reads a script as it goes, and the one in the repository may change meanwhile.
cp /newroot/lane/repo/tests/kernel/cases.sh /newroot/cases.sh
chroot /newroot /bin/bash /cases.sh
echo "$?" >/newroot/lane/results/exit
sync
poweroff -f
