#include "cli/terminal.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace kxra::cli {

namespace {

class TtyTerminal : public Terminal {
public:
    explicit TtyTerminal(platform::UniqueFd fd)
        : m_fd(std::move(fd))
    {
        m_haveSaved = ::tcgetattr(m_fd.get(), &m_saved) == 0;
    }
    ~TtyTerminal() override
    {
        // Never leave the terminal without echo, whatever happened.
        if (m_echoOff && m_haveSaved)
            ::tcsetattr(m_fd.get(), TCSAFLUSH, &m_saved);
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
            if (m_echoOff)
                ::tcsetattr(m_fd.get(), TCSAFLUSH, &m_saved);
            m_echoOff = false;
            return true;
        }
        termios quiet = m_saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        quiet.c_lflag |= ICANON;
        if (::tcsetattr(m_fd.get(), TCSAFLUSH, &quiet) != 0)
            return false;
        m_echoOff = true;
        return true;
    }

private:
    platform::UniqueFd m_fd;
    termios m_saved {};
    bool m_haveSaved = false;
    bool m_echoOff = false;
};

} // namespace

std::unique_ptr<Terminal> openControllingTerminal()
{
    platform::UniqueFd fd(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid() || !::isatty(fd.get()))
        return nullptr;
    return std::make_unique<TtyTerminal>(std::move(fd));
}

} // namespace kxra::cli
