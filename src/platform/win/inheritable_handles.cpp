#include "platform/win/inheritable_handles.h"

namespace kxra::platform::win {

namespace {

HANDLE openNulDevice(DWORD access)
{
    SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    return ::CreateFileW(
        L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
}

HANDLE inheritableCopy(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(
            ::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

} // namespace

InheritableHandles::~InheritableHandles()
{
    if (!m_attributes.empty())
        ::DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data()));
}

bool InheritableHandles::setStreams(HANDLE input, HANDLE output, HANDLE errors)
{
    m_streams.clear();
    m_streams.emplace_back(input);
    m_streams.emplace_back(output);
    m_streams.emplace_back(errors);
    for (const auto& stream : m_streams)
        if (!stream.valid()) {
            m_streams.clear();
            return false;
        }
    return true;
}

bool InheritableHandles::openNull()
{
    return setStreams(
        openNulDevice(GENERIC_READ), openNulDevice(GENERIC_WRITE), openNulDevice(GENERIC_WRITE));
}

bool InheritableHandles::nullInputAndOutputTo(HANDLE output)
{
    return setStreams(openNulDevice(GENERIC_READ), inheritableCopy(output), inheritableCopy(output));
}

STARTUPINFOEXW InheritableHandles::startupInfo()
{
    STARTUPINFOEXW info {};
    info.StartupInfo.cb = sizeof info;
    if (m_streams.empty())
        return info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = m_streams[0].get();
    info.StartupInfo.hStdOutput = m_streams[1].get();
    info.StartupInfo.hStdError = m_streams[2].get();
    m_list.clear();
    for (const auto& stream : m_streams)
        m_list.push_back(stream.get());
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    m_attributes.assign(size, 0);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data());
    if (::InitializeProcThreadAttributeList(list, 1, 0, &size)
        && ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_list.data(),
            m_list.size() * sizeof(HANDLE), nullptr, nullptr))
        info.lpAttributeList = list;
    else
        m_attributes.clear();
    return info;
}

} // namespace kxra::platform::win
