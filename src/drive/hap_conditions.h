#pragma once

// HAP6 and HAP15: the file-presence conditions, two paths of 256 bytes per page
// (paths 1 and 2 on page 6, paths 3 and 4 on page 15). An empty path is no condition.

#include "drive/hap_fields.h"

namespace kxra::drive {

class FileConditionPage : public PageView {
public:
    using PageView::PageView;
    static constexpr std::size_t kPathsPerPage = 2;
    static constexpr std::size_t kPathSize = 256;
    // slot 0 or 1; any other slot reads as empty and is not written.
    std::string path(std::size_t slot) const;
    [[nodiscard]] bool setPath(std::size_t slot, std::string_view path);
};

// Paths 1 and 2.
class HAP6 : public FileConditionPage {
public:
    using FileConditionPage::FileConditionPage;
};

// Paths 3 and 4.
class HAP15 : public FileConditionPage {
public:
    using FileConditionPage::FileConditionPage;
};

} // namespace kxra::drive
