#pragma once

// The supported drive models. Every model has the drive maker's vendor id and two
// product ids: one while the drive shows its storage units, one (storage + 1) while
// it shows its HID interface.

#include <array>
#include <cstdint>
#include <string_view>

namespace kxra::app {

// The drive maker's USB vendor id, fixed at build time.
constexpr std::uint16_t KestrelVendorId = 0x4B58;

struct DriveModel {
    std::string_view name;
    std::uint16_t storagePid;
    std::uint16_t hidPid;
    bool accepted; // admitted by the drive identity check
    bool antivirus; // carries the antivirus package
    bool antivirusV3; // third generation of the antivirus model
};

inline constexpr std::array<DriveModel, 4> ModelTable { {
    { "QVX7-PKDL", 0x013D, 0x013E, true, false, false }, { "QVX7-PKDLU", 0x016D, 0x016E, true, true, false },
    { "QVX7PKDLU3", 0x018A, 0x018B, true, true, true },
    { "QVX7-FGX", 0x0133, 0x0134, false, false, false }, // name lookup only
} };

// The accepted models as messages list them.
inline constexpr std::string_view AcceptedModelsText = "QVX7-PKDL, QVX7-PKDLU, QVX7-PKDLU3";

// The model with this product id (storage or HID), or nullptr.
const DriveModel* findModelByProductId(std::uint16_t productId);

} // namespace kxra::app
