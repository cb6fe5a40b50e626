#pragma once

#include "platform/clock.h"
#include "platform/device_bus.h"
#include "platform/event_loop.h"
#include "platform/file_attributes.h"
#include "platform/host_info.h"
#include "platform/known_folders.h"
#include "platform/named_mutex.h"
#include "platform/process_control.h"
#include "platform/session_events.h"
#include "platform/settings_store.h"
#include "platform/volume_ops.h"
#include "platform/window_finder.h"

namespace kxra::platform {

// The services of the operating system, handed down to every layer that needs them.
// The programs wire the Linux implementations; the tests wire the fakes.
struct Platform {
    Clock& clock;
    SettingsStore& settings;
    SpecialFolders& folders;
    NamedMutexes& mutexes;
    ProcessControl& processes;
    HostInfo& host;
    VolumeOps& volumes;
    WindowFinder& windows;
    DeviceBus& devices;
    FileAttributes& attributes;
    EventLoop& loop;
    SessionEvents& session;
};

} // namespace kxra::platform
