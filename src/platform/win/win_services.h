#pragma once

// The Windows implementations of the host services, in one place for the programs to
// wire into a Platform together with a device bus.

#include "platform/platform.h"
#include "platform/system_clock.h"
#include "platform/win/kernel_named_mutexes.h"
#include "platform/win/registry_settings_store.h"
#include "platform/win/shell_known_folders.h"
#include "platform/win/win_event_loop.h"
#include "platform/win/win_file_attributes.h"
#include "platform/win/win_host_info.h"
#include "platform/win/win_process_control.h"
#include "platform/win/win_session_events.h"
#include "platform/win/win_volume_ops.h"
#include "platform/win/win_window_finder.h"

namespace kxra::platform::win {

struct WinServices {
    SystemClock clock;
    RegistrySettingsStore settings;
    ShellKnownFolders folders;
    KernelNamedMutexes mutexes;
    WinProcessControl processes;
    WinHostInfo host;
    WinVolumeOps volumes;
    WinWindowFinder windows;
    WinFileAttributes attributes;
    WinEventLoop loop;
    WinSessionEvents session { loop };

    // attributesOverride: the virtual bus's attributes, which also reach virtual units.
    Platform platform(DeviceBus& devices, FileAttributes* attributesOverride = nullptr)
    {
        return Platform { clock, settings, folders, mutexes, processes, host, volumes, windows, devices,
            attributesOverride ? *attributesOverride : attributes, loop, session };
    }
};

} // namespace kxra::platform::win
