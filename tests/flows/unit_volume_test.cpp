// The user unit's volume after the area opened or closed, against a bus that behaves as
// the kernel does: a removable disk's new medium is seen only after something asked the
// system to look at it (opened the disk, or had the disk service rescan it).

#include "flows/password/unit_volume.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/scripted_device_bus.h"

#include <gtest/gtest.h>

namespace kxra::flows {
namespace {

class KernelLikeBus : public platform::ScriptedDeviceBus {
public:
    KernelLikeBus()
    {
        platform::BlockUnitEntry u;
        u.devNode = "/dev/sdb";
        u.lun = 0;
        units.push_back(u);
    }
    // What the drive holds now; the listing shows it only once the system looked.
    bool mediumOnDrive = false;
    int checks = 0;
    int checkError = 0;
    int checkMedium(const std::string& node) override
    {
        ++checks;
        if (checkError != 0)
            return checkError;
        if (node == units[0].devNode) {
            units[0].hasMedium = mediumOnDrive;
            units[0].sectors = mediumOnDrive ? 131072 : 0;
            units[0].partitions
                = mediumOnDrive ? std::vector<std::string> { "/dev/sdb1" } : std::vector<std::string> {};
        }
        return 0;
    }
    int checksAtMount = -1;
    int mountUnit(const std::string& node, std::string& mountPoint) override
    {
        checksAtMount = checks;
        if (node != units[0].devNode || !units[0].hasMedium)
            return -platform::kErrorNoMedium;
        mountPoint = "/media/user/KESTREL";
        units[0].mountPoints = { mountPoint };
        return 0;
    }
};

TEST(UnitVolume, NewMediumIsLookedAtRatherThanAwaited)
{
    KernelLikeBus bus;
    platform::FakeClock clock;
    bus.mediumOnDrive = true; // the area opened: the kernel has not noticed yet
    std::string mountPoint;
    EXPECT_EQ(WaitForUnitVolume(
                  bus, clock, [] { return std::string("/dev/sdb"); }, 15000, mountPoint),
        0);
    EXPECT_EQ(mountPoint, "/media/user/KESTREL");
    EXPECT_EQ(bus.checks, 1);
    EXPECT_LT(clock.nowMs(), 1000u) << "no waiting for a poll that may never come";
}

TEST(UnitVolume, ListingFromBeforeTheOpenIsLookedAtFirst)
{
    // An unguarded unit had its medium all along; the registration guarded and opened it
    // again meanwhile. The listing still shows the old medium: it is not to be trusted
    // (the drive answers the first read with UNIT ATTENTION, which fails the mount).
    KernelLikeBus bus;
    platform::FakeClock clock;
    bus.units[0].hasMedium = true;
    bus.mediumOnDrive = true;
    std::string mountPoint;
    EXPECT_EQ(WaitForUnitVolume(
                  bus, clock, [] { return std::string("/dev/sdb"); }, 15000, mountPoint),
        0);
    EXPECT_EQ(bus.checksAtMount, 1) << "looked at before the mount";
}

TEST(UnitVolume, MediumThatNeverComesEndsAtTheTimeOutWithChecksOnceASecond)
{
    KernelLikeBus bus;
    platform::FakeClock clock;
    std::string mountPoint;
    EXPECT_EQ(WaitForUnitVolume(
                  bus, clock, [] { return std::string("/dev/sdb"); }, 5000, mountPoint),
        -1);
    EXPECT_GE(clock.nowMs(), 5000u);
    EXPECT_GE(bus.checks, 5);
    EXPECT_LE(bus.checks, 7);
}

TEST(UnitVolume, CheckThatCannotBeMadeStillWaitsForThePoll)
{
    KernelLikeBus bus;
    platform::FakeClock clock;
    bus.checkError = -EACCES; // neither the disk nor the disk service would do it
    clock.onSleep([&](std::uint64_t) {
        if (clock.nowMs() >= 2000) { // the kernel's own poll found it
            bus.units[0].hasMedium = true;
            bus.units[0].sectors = 131072;
        }
    });
    std::string mountPoint;
    EXPECT_EQ(WaitForUnitVolume(
                  bus, clock, [] { return std::string("/dev/sdb"); }, 15000, mountPoint),
        0);
    EXPECT_EQ(mountPoint, "/media/user/KESTREL");
}

TEST(UnitVolume, ClosedAreaIsForgottenAtOnce)
{
    KernelLikeBus bus;
    bus.mediumOnDrive = true;
    bus.checkMedium("/dev/sdb");
    bus.mediumOnDrive = false; // the area closed
    ForgetUnitMedium(bus, "/dev/sdb");
    EXPECT_FALSE(bus.units[0].hasMedium);
    EXPECT_TRUE(bus.units[0].partitions.empty());
    ForgetUnitMedium(bus, "");
    EXPECT_EQ(bus.checks, 2) << "no unit, nothing to look at";
}

} // namespace
} // namespace kxra::flows
