#pragma once

// Every scripted host service in one bundle for tests; folders live under a root
// the test owns (a kxra::test::TempDir).

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_event_loop.h"
#include "platform/fake/fake_file_attributes.h"
#include "platform/fake/fake_host_info.h"
#include "platform/fake/fake_known_folders.h"
#include "platform/fake/fake_named_mutexes.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/fake_session_events.h"
#include "platform/fake/fake_settings_store.h"
#include "platform/fake/fake_volume_ops.h"
#include "platform/fake/fake_window_finder.h"
#include "platform/platform.h"

namespace kxra::platform {

struct FakeServices {
    explicit FakeServices(std::string folderRoot)
        : folders(std::move(folderRoot))
    {
    }

    FakeClock clock;
    FakeSettingsStore settings;
    FakeSpecialFolders folders;
    FakeNamedMutexes mutexes;
    FakeProcessControl processes;
    FakeHostInfo host;
    FakeVolumeOps volumes;
    FakeWindowFinder windows;
    FakeFileAttributes attributes;
    FakeEventLoop loop { clock };
    FakeSessionEvents session;

    Platform platform(DeviceBus& devices)
    {
        return Platform { clock, settings, folders, mutexes, processes, host, volumes, windows, devices,
            attributes, loop, session };
    }
};

} // namespace kxra::platform
