// The operating-system side of presenting a drive as a USB device: the socketpair,
// vhci-hcd's sysfs attach and detach files, the wait loop and the signals. The
// device and the USB/IP stream themselves are in usb_drive_device and usbip_link.

#include "vdrive/usb_attach.h"

#include "vdrive/drive_access.h"
#include "vdrive/regular_file.h"
#include "vdrive/usb_drive_backend.h"
#include "vdrive/usbip_link.h"
#include "vdrive/vhci_status.h"

#include "platform/linux/unique_fd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kxra::vdrive {

namespace {

using platform::UniqueFd;
using namespace std::chrono_literals;

constexpr int kTickMs = 200;
constexpr int kHighSpeed = 3; // USB_SPEED_HIGH
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

void catchSignals()
{
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: poll wakes up
    for (int s : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(s, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool writeText(const std::filesystem::path& file, const std::string& text, int* error)
{
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid() || ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        *error = errno;
        return false;
    }
    return true;
}

std::vector<VhciPort> readPorts(const UsbAttachOptions& o)
{
    const auto text = readRegularFile(o.vhci / "status", 64 * 1024);
    return text ? parseVhciStatus(*text) : std::vector<VhciPort> {};
}

bool sendAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p { fd, POLLOUT, 0 };
            if (::poll(&p, 1, 5000) > 0)
                continue;
        }
        return false; // the kernel's side is gone or stuck
    }
    return true;
}

class Attachment {
public:
    Attachment(const DrivePaths& paths, const UsbAttachOptions& options, std::ostream& out, std::ostream& err)
        : m_paths(paths)
        , m_options(options)
        , m_out(out)
        , m_err(err)
        , m_backend(paths)
    {
    }

    int run()
    {
        catchSignals();
        const auto first = m_backend.state();
        if (!first)
            return fail("cannot read the drive in " + m_paths.dir.string());
        m_serial = first->serial;
        std::string error;
        // A bus entry left by an attach that was killed is stale: the lock says nobody serves it.
        m_lock.reset(::open((m_paths.dir / "usb-attach.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!m_lock.valid() || ::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0)
            return fail("the drive is attached by another kxra-vdrive");
        if (first->busFolder == usbBusFolder(m_paths).string())
            unplugDrive(m_paths, nullptr);
        if (!plugDrive(m_paths, usbBusFolder(m_paths), m_options.hid, &error))
            return fail(error);
        int port = m_options.port;
        for (;;) {
            const auto state = m_backend.state();
            if (!state || state->busFolder.empty())
                return 0; // unplugged meanwhile
            if (port < 0) {
                const auto free = freeHighSpeedPort(readPorts(m_options));
                if (!free) {
                    unplugDrive(m_paths, nullptr);
                    return fail(
                        "no free USB 2.0 port on " + m_options.vhci.string() + " (is vhci-hcd loaded?)");
                }
                port = *free;
            }
            UniqueFd socket;
            if (!attach(port, socket, error)) {
                unplugDrive(m_paths, nullptr);
                return fail(error);
            }
            m_out << "attached " << m_serial << " on vhci port " << port << " ("
                  << (state->hidMode ? "hid" : "storage") << ")" << std::endl;
            UsbDriveDevice device(m_backend, *state);
            const End end = serve(socket.get(), port, device);
            if (end != End::Reenumerate) {
                detach(port);
                socket.reset();
                if (end != End::Unplugged) // the drive is already out of its bus on that path
                    unplugDrive(m_paths, nullptr);
                m_out << "detached " << m_serial << ": " << reason(end) << std::endl;
                return end == End::Broken ? 1 : 0;
            }
            // The switched drive leaves and comes back: the kernel frees the port once its
            // side of the stream has ended.
            socket.reset();
            waitPortFree(port);
            m_out << "re-enumerating " << m_serial << std::endl;
        }
    }

private:
    enum class End { Unplugged, Stopped, KernelLetGo, PoweredOff, Broken, Reenumerate };

    static const char* reason(End end)
    {
        switch (end) {
        case End::Unplugged:
            return "unplugged";
        case End::Stopped:
            return "stopped by a signal";
        case End::KernelLetGo:
            return "the kernel let go of the port";
        case End::PoweredOff:
            return "the kernel removed the device (powered off)";
        case End::Broken:
            return "the stream broke";
        case End::Reenumerate:
            break;
        }
        return "re-enumerating";
    }

    int fail(const std::string& why)
    {
        m_err << "kxra-vdrive: " << why << "\n";
        return 1;
    }

    bool attach(int port, UniqueFd& socket, std::string& error)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            error = std::string("socketpair: ") + std::strerror(errno);
            return false;
        }
        socket.reset(pair[0]);
        const UniqueFd kernelEnd(pair[1]);
        // "port sockfd devid speed": the kernel takes its own reference to the socket.
        const std::uint32_t devid = (1u << 16) | static_cast<std::uint32_t>(port + 2);
        const std::string line = std::to_string(port) + " " + std::to_string(kernelEnd.get()) + " "
            + std::to_string(devid) + " " + std::to_string(kHighSpeed);
        int e = 0;
        if (!writeText(m_options.vhci / "attach", line, &e)) {
            error = "cannot attach to " + (m_options.vhci / "attach").string() + ": " + std::strerror(e);
            return false;
        }
        ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);
        return true;
    }

    void detach(int port)
    {
        int e = 0;
        writeText(m_options.vhci / "detach", std::to_string(port), &e); // fails when already free
    }

    void waitPortFree(int port)
    {
        for (int i = 0; i < 50; ++i) {
            const auto p = vhciPort(readPorts(m_options), port);
            if (!p || p->status == kVhciPortFree)
                return;
            std::this_thread::sleep_for(100ms);
        }
    }

    End serve(int socket, int port, UsbDriveDevice& device)
    {
        usbip::UsbipLink link(device);
        std::string busId; // the USB device the kernel made of the port, once it has one
        std::vector<std::uint8_t> buffer(256 * 1024);
        for (;;) {
            if (g_stop)
                return End::Stopped;
            pollfd p { socket, POLLIN, 0 };
            const int ready = ::poll(&p, 1, kTickMs);
            if (ready > 0) {
                const ssize_t n = ::recv(socket, buffer.data(), buffer.size(), 0);
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                    return End::KernelLetGo;
                if (n > 0) {
                    if (!link.receive(std::span(buffer.data(), static_cast<std::size_t>(n)))) {
                        m_err << "kxra-vdrive: the kernel sent what is no USB/IP transfer\n";
                        return End::Broken;
                    }
                    if (!sendAll(socket, link.takeOutput()))
                        return End::KernelLetGo;
                    if (link.disconnected())
                        return End::Unplugged;
                    if (device.wantsReenumeration())
                        return End::Reenumerate;
                }
            }
            if (!tick(port, busId, p.revents))
                return m_lastEnd;
        }
    }

    // Between transfers: was the drive unplugged, or did the kernel let the device go?
    bool tick(int port, std::string& busId, short revents)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastTick < std::chrono::milliseconds(kTickMs) && (revents & (POLLHUP | POLLERR)) == 0)
            return true;
        m_lastTick = now;
        if (!resolveBusEntry(usbBusFolder(m_paths), m_serial)) {
            m_lastEnd = End::Unplugged;
            return false;
        }
        const auto p = vhciPort(readPorts(m_options), port);
        if (p && p->status != kVhciPortUsed && p->status != 5 /* not yet enumerated */) {
            m_lastEnd = End::KernelLetGo;
            return false;
        }
        // The port names its device from the address on, a little before the device is
        // in sysfs: only a device seen there and gone again was removed (powered off).
        std::error_code ec;
        if (p && p->busId != "0-0" && std::filesystem::exists(m_options.usbDevices / p->busId, ec))
            busId = p->busId;
        if (!busId.empty() && !std::filesystem::exists(m_options.usbDevices / busId, ec)) {
            m_lastEnd = End::PoweredOff;
            return false;
        }
        return true;
    }

    DrivePaths m_paths;
    UsbAttachOptions m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    FolderDriveBackend m_backend;
    UniqueFd m_lock;
    std::string m_serial;
    std::chrono::steady_clock::time_point m_lastTick {};
    End m_lastEnd = End::Stopped;
};

} // namespace

int runUsbAttach(
    const DrivePaths& paths, const UsbAttachOptions& options, std::ostream& out, std::ostream& err)
{
    return Attachment(paths, options, out, err).run();
}

} // namespace kxra::vdrive
