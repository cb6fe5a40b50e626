#include "platform/linux/unique_fd.h"
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace kxra::platform {

namespace {

// While the echo is off, a signal that ends the process (Ctrl-C, a closed terminal, a
// kill) first puts the terminal's settings back: nobody is left typing blind.
constexpr int kEndingSignals[] = { SIGINT, SIGTERM, SIGHUP };
volatile std::sig_atomic_t g_restoreFd = -1;
termios g_restoreSettings {};
struct sigaction g_previousActions[3] {};

extern "C" void restoreTerminalAndEnd(int signalNumber)
{
    const int fd = g_restoreFd;
    if (fd >= 0) {
        ::tcsetattr(fd, TCSANOW, &g_restoreSettings);
        const char newline = '\n';
        [[maybe_unused]] const ssize_t written = ::write(fd, &newline, 1);
    }
    struct sigaction fallback { };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    // Delivered with the default action as soon as this handler returns.
    ::raise(signalNumber);
}

void guardEchoOff(int fd, const termios& settings)
{
    g_restoreSettings = settings;
    g_restoreFd = fd;
    struct sigaction action { };
    action.sa_handler = restoreTerminalAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < 3; ++i)
        ::sigaction(kEndingSignals[i], &action, &g_previousActions[i]);
}

void unguardEchoOff()
{
    for (std::size_t i = 0; i < 3; ++i)
        ::sigaction(kEndingSignals[i], &g_previousActions[i], nullptr);
    g_restoreFd = -1;
}

class TtyTerminal : public Terminal {
public:
    explicit TtyTerminal(UniqueFd fd)
        : m_fd(std::move(fd))
    {
        m_haveSaved = ::tcgetattr(m_fd.get(), &m_saved) == 0;
    }
    ~TtyTerminal() override
    {
        // Never leave the terminal without echo, whatever happened.
        if (m_echoOff && m_haveSaved) {
            ::tcsetattr(m_fd.get(), TCSAFLUSH, &m_saved);
            unguardEchoOff();
        }
    }
    TtyTerminal(const TtyTerminal&) = delete;
    TtyTerminal& operator=(const TtyTerminal&) = delete;

    void write(const std::string& text) override
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(m_fd.get(), text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    int readChar() override
    {
        unsigned char c = 0;
        for (;;) {
            const ssize_t n = ::read(m_fd.get(), &c, 1);
            if (n == 1)
                return c;
            if (n < 0 && errno == EINTR)
                continue;
            return -1;
        }
    }

    bool setEcho(bool on) override
    {
        if (!m_haveSaved)
            return false;
        if (on) {
            if (m_echoOff) {
                ::tcsetattr(m_fd.get(), TCSAFLUSH, &m_saved);
                unguardEchoOff();
            }
            m_echoOff = false;
            return true;
        }
        if (m_echoOff)
            return true;
        termios quiet = m_saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        quiet.c_lflag |= ICANON;
        guardEchoOff(m_fd.get(), m_saved);
        if (::tcsetattr(m_fd.get(), TCSAFLUSH, &quiet) != 0) {
            unguardEchoOff();
            return false;
        }
        // Some terminals take the call and keep echoing: believe only what they report.
        termios now {};
        if (::tcgetattr(m_fd.get(), &now) != 0 || (now.c_lflag & ECHO) != 0) {
            ::tcsetattr(m_fd.get(), TCSAFLUSH, &m_saved);
            unguardEchoOff();
            return false;
        }
        m_echoOff = true;
        return true;
    }

private:
    UniqueFd m_fd;
    termios m_saved {};
    bool m_haveSaved = false;
    bool m_echoOff = false;
};

} // namespace

std::unique_ptr<Terminal> openControllingTerminal()
{
    UniqueFd fd(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid() || !::isatty(fd.get()))
        return nullptr;
    return std::make_unique<TtyTerminal>(std::move(fd));
}

bool standardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

} // namespace kxra::platform
