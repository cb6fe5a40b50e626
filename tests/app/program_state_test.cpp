#include "app/device_ref.h"
#include "app/models.h"
#include "app/program_state.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kxra::app;

TEST(ProgramState, StartsWithTheDefaultsOfAFreshProcess)
{
    ProgramState state;
    EXPECT_EQ(state.RunMode, RunModeKind::PasswordMode);
    EXPECT_EQ(state.ProgramName, "ZARUDEDI_R.exe");
    EXPECT_EQ(state.UserDriveLetter, '0');
    EXPECT_EQ(state.ManageDriveLetter, '0');
    EXPECT_EQ(state.Device.bHid, kxra::app::AccessPath::DriveLetter);
    EXPECT_EQ(devPathText(state.Device.DevPath), "");
    EXPECT_EQ(state.UsbDrive.usbDevNode(), 0u);
    EXPECT_FALSE(state.Waiting);
    EXPECT_EQ(state.TypedPassword.size(), 65u);
}

TEST(ProgramState, ClearingTheTypedPasswordWipesAllItsBytes)
{
    ProgramState state;
    std::memcpy(state.TypedPassword.data(), "Secret-Pass-1234", 16);
    state.TypedPassword[64] = 0x5A;
    state.clearTypedPassword();
    for (std::size_t i = 0; i < state.TypedPassword.size(); ++i)
        EXPECT_EQ(state.TypedPassword[i], 0) << i;
}

TEST(DeviceRef, AddressTextAlwaysKeepsItsTerminator)
{
    DevPathBlock block;
    block.fill(0xEE);
    setDevPathText(block, "/dev/hidraw3");
    EXPECT_EQ(devPathText(block), "/dev/hidraw3");
    EXPECT_EQ(block[12], 0);
    EXPECT_EQ(block[1023], 0); // the rest is zero-filled
    setDevPathText(block, std::string(2000, 'x'));
    EXPECT_EQ(devPathText(block).size(), 1023u);
    EXPECT_EQ(block[1023], 0);
}

TEST(UsbDriveIdentity, FieldsSitAtTheirBytes)
{
    UsbDriveIdentity identity;
    identity.setUnit0Letter('E');
    identity.setUnit1Letter('F');
    identity.setUsbDevNode(0x11223344);
    identity.setInstanceText("USBSTOR\\DISK&VEN_KESTREL\\0");
    const auto& b = identity.bytes();
    EXPECT_EQ(b[0], 'E');
    EXPECT_EQ(b[1], 'F');
    EXPECT_EQ(b[4], 0x44);
    EXPECT_EQ(b[7], 0x11);
    EXPECT_EQ(b[8], 'U');
    EXPECT_EQ(identity.instanceText(), "USBSTOR\\DISK&VEN_KESTREL\\0");
    identity.setInstanceText(std::string(400, 'y'));
    EXPECT_EQ(identity.instanceText().size(), 255u);
}

TEST(ModelTable, FindsModelsByEitherProductId)
{
    struct Case {
        std::uint16_t pid;
        const char* name;
        bool accepted;
        bool antivirus;
        bool v3;
    };
    const Case cases[] = {
        { 0x013D, "QVX7-PKDL", true, false, false },
        { 0x013E, "QVX7-PKDL", true, false, false },
        { 0x016D, "QVX7-PKDLU", true, true, false },
        { 0x018B, "QVX7PKDLU3", true, true, true },
        { 0x0134, "QVX7-FGX", false, false, false },
    };
    for (const auto& c : cases) {
        const DriveModel* model = findModelByProductId(c.pid);
        ASSERT_NE(model, nullptr) << c.pid;
        EXPECT_EQ(model->name, c.name);
        EXPECT_EQ(model->accepted, c.accepted);
        EXPECT_EQ(model->antivirus, c.antivirus);
        EXPECT_EQ(model->antivirusV3, c.v3);
        EXPECT_EQ(model->hidPid, model->storagePid + 1);
    }
    EXPECT_EQ(findModelByProductId(0x0140), nullptr);
    EXPECT_EQ(AcceptedModelsText, "QVX7-PKDL, QVX7-PKDLU, QVX7-PKDLU3");
}
