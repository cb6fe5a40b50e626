#pragma once

// The supported drive models: the one table everything else derives from (discovery's
// product table, the identity check, the antivirus models, the accepted-models text of
// the messages, the udev rules the build generates, the virtual drive's models). Every
// model has the drive maker's vendor id and two product ids: one while the drive shows
// its storage units, one (storage + 1) while it shows its HID interface. A new model is
// one row here and one row of the table test (tests/app/program_state_test.cpp).

#include <array>
#include <cstdint>
#include <string_view>

namespace kxra::app {

// The drive maker's USB vendor id, fixed at build time.
constexpr std::uint16_t KestrelVendorId = 0x4B58;

struct DriveModel {
    std::string_view name; // the model's name as the drive reports it
    std::uint16_t storagePid;
    std::uint16_t hidPid;
    bool accepted; // admitted by the drive identity check
    bool antivirus; // carries the antivirus package
    bool antivirusV3; // third generation of the antivirus model
    std::string_view listedAs = {}; // the name in the messages' list, where it differs

    constexpr std::string_view listedName() const { return listedAs.empty() ? name : listedAs; }
};

inline constexpr std::array<DriveModel, 4> ModelTable { {
    { "QVX7-PKDL", 0x013D, 0x013E, true, false, false }, { "QVX7-PKDLU", 0x016D, 0x016E, true, true, false },
    { "QVX7PKDLU3", 0x018A, 0x018B, true, true, true, "QVX7-PKDLU3" },
    { "QVX7-FGX", 0x0133, 0x0134, false, false, false }, // name lookup only
} };

namespace detail {

inline constexpr std::string_view kModelSeparator = ", ";

constexpr std::size_t acceptedModelsLength()
{
    std::size_t length = 0;
    for (const auto& model : ModelTable)
        if (model.accepted)
            length += (length == 0 ? 0 : kModelSeparator.size()) + model.listedName().size();
    return length;
}

constexpr std::array<char, acceptedModelsLength()> acceptedModelsChars()
{
    std::array<char, acceptedModelsLength()> text {};
    std::size_t at = 0;
    auto append = [&](std::string_view part) {
        for (char c : part)
            text[at++] = c;
    };
    for (const auto& model : ModelTable) {
        if (!model.accepted)
            continue;
        if (at != 0)
            append(kModelSeparator);
        append(model.listedName());
    }
    return text;
}

inline constexpr auto kAcceptedModelsChars = acceptedModelsChars();

} // namespace detail

// The accepted models as messages list them: "QVX7-PKDL, QVX7-PKDLU, QVX7-PKDLU3".
inline constexpr std::string_view AcceptedModelsText { detail::kAcceptedModelsChars.data(),
    detail::kAcceptedModelsChars.size() };

constexpr std::size_t acceptedModelCount()
{
    std::size_t count = 0;
    for (const auto& model : ModelTable)
        count += model.accepted ? 1 : 0;
    return count;
}

// The model with this product id (storage or HID), or nullptr.
const DriveModel* findModelByProductId(std::uint16_t productId);

} // namespace kxra::app
