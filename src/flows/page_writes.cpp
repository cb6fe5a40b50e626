#include "flows/page_writes.h"

namespace kxra::flows {

int loadPageRetried(DriveOps& drive, unsigned page, drive::ConfigPage& out)
{
    return drive.loadPage(page, out) == 0 ? 0 : drive.loadPage(page, out);
}

int savePageRetried(DriveOps& drive, unsigned page, const drive::ConfigPage& bytes)
{
    return drive.savePage(page, bytes) == 0 ? 0 : drive.savePage(page, bytes);
}

PageWrite savePageChecked(DriveOps& drive, unsigned page, const drive::ConfigPage& bytes)
{
    if (savePageRetried(drive, page, bytes) == 0)
        return PageWrite::Written;
    drive::ConfigPage held {};
    if (loadPageRetried(drive, page, held) != 0)
        return PageWrite::Unknown;
    return held == bytes ? PageWrite::Written : PageWrite::NotWritten;
}

} // namespace kxra::flows
