#include "app/admin_check.h"

#include "platform/host_info.h"
#include "platform/log.h"

namespace kxra::app {

int CheckPCIsAdmin(platform::HostInfo& host, int* isAdmin)
{
    if (!isAdmin)
        return 1;
    *isAdmin = 1;
    bool privileged = false;
    if (int rc = host.mayUseRawScsi(privileged); rc != 0) {
        KXRA_LOG() << "privilege test failed" << rc;
        return 4;
    }
    *isAdmin = privileged ? 1 : 0;
    return 0;
}

} // namespace kxra::app
