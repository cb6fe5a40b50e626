#include "support/background_program.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kxra::test {

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

BackgroundProgram::BackgroundProgram(const ProgramRun& run)
{
    std::ofstream(m_dir / "in", std::ios::binary) << run.input;
    std::vector<std::string> args { run.program.string() };
    args.insert(args.end(), run.args.begin(), run.args.end());
    std::vector<std::string> env = mergedEnvironment(run.env);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string in = (m_dir / "in").string(), out = (m_dir / "out").string(),
                      err = (m_dir / "err").string();
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        const int i = ::open(in.c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (i < 0 || o < 0 || e < 0)
            ::_exit(127);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::setpgid(0, 0); // away from the test's terminal signals
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

BackgroundProgram::~BackgroundProgram()
{
    if (m_pid > 0 && !m_exit) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::string BackgroundProgram::out() const
{
    return readFile(m_dir / "out");
}
std::string BackgroundProgram::err() const
{
    return readFile(m_dir / "err");
}

bool BackgroundProgram::waitForErr(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (err().find(text) != std::string::npos)
            return true;
        if (waitExit(std::chrono::milliseconds(0)))
            return err().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void BackgroundProgram::signal(int number)
{
    if (m_pid > 0 && !m_exit)
        ::kill(m_pid, number);
}

std::optional<int> BackgroundProgram::waitExit(std::chrono::milliseconds timeout)
{
    if (m_exit)
        return m_exit;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_exit;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace kxra::test
