#pragma once

// Names in a FAT directory: the long name (UTF-16 on the volume, UTF-8 for the host),
// which names a directory can keep, the short 8.3 name stored beside each long name,
// and how a short name without a long one reads.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kxra::format {

using FatShortName = std::array<char, 11>;

// Nothing for bytes that are not UTF-8 (overlong forms, surrogates, beyond U+10FFFF).
std::optional<std::u16string> utf16OfUtf8(std::string_view utf8);
// An unpaired surrogate reads as U+FFFD.
std::string utf8OfUtf16(std::u16string_view utf16);

// Why a directory cannot keep the name, "" when it can: not UTF-8, empty, "." or "..",
// longer than 255 UTF-16 units, a control character or one of " * / : < > ? \ |, or a
// trailing dot or space (which Windows drops from every name it is given).
std::string fatLongNameProblem(std::string_view utf8);

// The name in upper case, for telling whether two names of a directory are the same to
// FAT (which compares names without regard to case): the letters of the Latin, Greek and
// Cyrillic alphabets and full-width Latin letters.
std::u16string fatFoldCase(std::u16string_view name);

// The short name a name is as it stands: 1 to 8 characters, optionally a dot and 1 to 3
// more, all upper-case letters, digits or $ % ' - _ @ ~ ` ! ( ) { } ^ # &. Such a name
// needs no long name.
std::optional<FatShortName> fatExactShortName(std::u16string_view name);

// The short name stored beside a long name, unique among `taken` (Windows' rule:
// upper case, spaces and leading dots dropped, other characters a short name cannot
// hold as _, 8 + 3 characters, and a numeric tail ~N when anything was lost, cut or
// already taken). Nothing when no tail up to ~999999 is free.
std::optional<FatShortName> fatShortNameFor(
    std::u16string_view longName, const std::vector<FatShortName>& taken);

// How a short entry's name reads without a long name: "NAME.EXT", the parts the case
// flags mark in lower case, bytes above 127 as code page 437.
std::string fatShortNameText(const FatShortName& name, uint8_t caseFlags);

} // namespace kxra::format
