#pragma once

// Outside judges of a FAT image: fsck.fat (dosfstools, which has no offset option, so a
// partition is copied out sparsely first) and mtools.

#include <string>
#include <sys/types.h>
#include <vector>

namespace kxra::test {

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

// Runs a program found on PATH without a shell, stdout and stderr captured together;
// MTOOLS_SKIP_CHECK is set for the child so mtools accepts odd geometries.
ToolRun runTool(const std::vector<std::string>& argv);

// Copies the image from byteOffset on into a new sparse file, data extents only, so
// that fsck.fat can check the partition.
bool extractPartition(const std::string& image, off_t byteOffset, const std::string& target);

} // namespace kxra::test
