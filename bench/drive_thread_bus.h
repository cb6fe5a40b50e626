#pragma once

// A device bus whose drive answers on a thread of its own. The in-process virtual drive
// otherwise runs its controller (its own RSA, its state file) on the caller's thread, and
// the host's CPU time would include the drive's. Every call is handed to the drive thread
// and the caller blocks until the answer is there, as it blocks in the kernel on a real
// drive; the caller's thread CPU clock then counts the host's work alone, and
// driveCpuSeconds() the drive's.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/device_bus.h"
#include "thread_cpu.h"

namespace kxra::bench {

class DriveThreadBus : public platform::DeviceBus {
public:
    explicit DriveThreadBus(platform::DeviceBus& drive)
        : m_drive(drive)
        , m_thread([this] { serve(); })
    {
    }
    ~DriveThreadBus() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    DriveThreadBus(const DriveThreadBus&) = delete;
    DriveThreadBus& operator=(const DriveThreadBus&) = delete;

    // The CPU time the drive thread has used so far.
    double driveCpuSeconds() { return threadCpuSeconds(m_thread.native_handle()); }

    std::vector<platform::UsbDeviceEntry> usbDevices() override
    {
        return onDrive([&] { return m_drive.usbDevices(); });
    }
    std::vector<platform::BlockUnitEntry> blockUnits() override
    {
        return onDrive([&] { return m_drive.blockUnits(); });
    }
    std::vector<platform::HidNodeEntry> hidNodes() override
    {
        return onDrive([&] { return m_drive.hidNodes(); });
    }
    platform::ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs) override
    {
        return onDrive([&] { return m_drive.scsiCommand(unitNode, cdb, direction, data, timeoutMs); });
    }
    int usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
        std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs) override
    {
        return onDrive(
            [&] { return m_drive.usbGetDescriptor(usbDevNode, type, index, language, out, timeoutMs); });
    }
    std::unique_ptr<platform::HidPort> openHid(const std::string& hidNode, int* error) override
    {
        return onDrive([&] { return m_drive.openHid(hidNode, error); });
    }
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string& unitNode, int* error) override
    {
        return onDrive([&] { return m_drive.openUnitExclusive(unitNode, error); });
    }
    std::unique_ptr<platform::DeviceEventSource> watch() override
    {
        return onDrive([&] { return m_drive.watch(); });
    }
    int unmountUnit(const std::string& unitNode) override
    {
        return onDrive([&] { return m_drive.unmountUnit(unitNode); });
    }
    int mountUnit(const std::string& unitNode, std::string& mountPoint) override
    {
        return onDrive([&] { return m_drive.mountUnit(unitNode, mountPoint); });
    }
    int rereadPartitions(const std::string& unitNode) override
    {
        return onDrive([&] { return m_drive.rereadPartitions(unitNode); });
    }
    int powerOffDrive(const std::string& usbDevicePath) override
    {
        return onDrive([&] { return m_drive.powerOffDrive(usbDevicePath); });
    }
    std::optional<FormatTarget> formatTarget(const std::string& partitionNode) override
    {
        return onDrive([&] { return m_drive.formatTarget(partitionNode); });
    }

private:
    // Runs call on the drive thread and gives back its answer.
    template <typename Call> auto onDrive(Call call) -> decltype(call())
    {
        using Answer = decltype(call());
        std::optional<Answer> answer;
        std::function<void()> job = [&] { answer.emplace(call()); };
        std::unique_lock lock(m_mutex);
        m_job = &job;
        m_wake.notify_all();
        m_done.wait(lock, [&] { return m_job == nullptr; });
        return std::move(*answer);
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_job != nullptr; });
            if (m_job == nullptr)
                return;
            (*m_job)();
            m_job = nullptr;
            m_done.notify_all();
        }
    }

    platform::DeviceBus& m_drive;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::function<void()>* m_job = nullptr;
    bool m_stop = false;
    std::thread m_thread; // last: it starts serving once everything above exists
};

} // namespace kxra::bench
