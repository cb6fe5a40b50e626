#pragma once

// The Linux implementations of the host services, in one place for the programs to
// wire into a Platform together with a device bus.

#include "platform/linux/desktop_session_events.h"
#include "platform/linux/fat_file_attributes.h"
#include "platform/linux/linux_host_info.h"
#include "platform/linux/linux_volume_ops.h"
#include "platform/linux/lock_file_mutexes.h"
#include "platform/linux/posix_process_control.h"
#include "platform/linux/qt_event_loop.h"
#include "platform/linux/qt_settings_store.h"
#include "platform/linux/x11_window_finder.h"
#include "platform/linux/xdg_known_folders.h"
#include "platform/platform.h"
#include "platform/system_clock.h"

namespace kxra::platform {

struct LinuxServices {
    SystemClock clock;
    QtSettingsStore settings;
    XdgSpecialFolders folders;
    LockFileMutexes mutexes;
    PosixProcessControl processes;
    LinuxHostInfo host;
    LinuxVolumeOps volumes;
    X11WindowFinder windows;
    FatFileAttributes attributes;
    QtEventLoop loop;
    DesktopSessionEvents session;

    // attributesOverride: the virtual bus's attributes, which also reach virtual units.
    Platform platform(DeviceBus& devices, FileAttributes* attributesOverride = nullptr)
    {
        return Platform { clock, settings, folders, mutexes, processes, host, volumes, windows, devices,
            attributesOverride ? *attributesOverride : attributes, loop, session };
    }
};

} // namespace kxra::platform
