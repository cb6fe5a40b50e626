#include "drive/operation_log.h"

#include "drive/sdm_pages.h"

namespace kxra::drive {

namespace {

int failed(app::UiMessage* message, const char* text)
{
    if (message != nullptr) {
        *message = app::UiMessage {};
        message->text = text;
    }
    return 0;
}

int loadFailed(app::UiMessage* message)
{
    return failed(message, "SYSTEM-ERROR: SDM_LoadPage");
}

int saveFailed(app::UiMessage* message)
{
    return failed(message, "SYSTEM-ERROR: SDM_SavePage");
}

} // namespace

int WriteOperationLog(DriveContext& context, const app::DeviceRef& device, std::uint8_t eventCode,
    const LogText& callerText, std::string_view computerName, app::UiMessage* message)
{
    ConfigPage page7 {};
    if (SDM_LoadPage(context, device, kLogFirstPage, &page7) != SdmPageOk)
        return loadFailed(message);
    switch (logFormat(HAP7(page7).formatByte())) {
    case LogFormat::Uninitialised:
        initialiseLog(page7);
        if (SDM_SavePage(context, device, kLogFirstPage, &page7) != SdmPageOk)
            return saveFailed(message);
        break;
    case LogFormat::Disabled:
        return 0;
    case LogFormat::InUse:
        break;
    }

    const LogAppendPlan plan = planLogAppend(HAP7(page7).header());
    const auto time = static_cast<PageTime>(context.clock.wallTime());
    ConfigPage target {};
    if (SDM_LoadPage(context, device, plan.target.page, &target) != SdmPageOk)
        return loadFailed(message);
    // A header that named no record would point at nothing written: the page is not saved.
    if (!storeLogRecord(target, plan, makeLogRecord(eventCode, time, callerText, computerName))
        || SDM_SavePage(context, device, plan.target.page, &target) != SdmPageOk)
        return saveFailed(message);

    // Page 7 again: when the record went there, the header goes beside it.
    if (SDM_LoadPage(context, device, kLogFirstPage, &page7) != SdmPageOk)
        return loadFailed(message);
    storeLogHeader(page7, plan);
    if (SDM_SavePage(context, device, kLogFirstPage, &page7) != SdmPageOk)
        return saveFailed(message);
    return 1;
}

} // namespace kxra::drive
