/*
 * Starts a program with its stdin and stdout joined to descriptors held here, exchanges lines with
 * it and collects its exit status. The constructor leaves pid_ at -1 when opening the channels or
 * the spawn fails, so started() tells whether there is a child. Writing goes straight to input_,
 * while reading passes through reader_. Once waitForExit() has collected the status, pid_ is -1
 * again.
 */
#include "tests/adapterlib/support/posix/ChildProcess.h"

#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <thread>

extern char** environ;

namespace {

// A pipe, or a pty in raw mode (no CR added to each newline): the reading end first.
bool openOutput(ChildProcess::Output output, int (&ends)[2])
{
    if (output == ChildProcess::Output::Pipe)
        return pipe2(ends, O_CLOEXEC) == 0;
    ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0 || ptsname_r(ends[0], name, sizeof name) != 0
        || (ends[1] = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        if (ends[0] >= 0)
            close(ends[0]);
        return false;
    }
    termios settings{};
    if (tcgetattr(ends[1], &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(ends[1], TCSANOW, &settings);
    }
    return true;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                           Output output)
{
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (!openOutput(output, fromChild)) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose close-on-exec, so of the four ends the child keeps just these
    // two; an inherited copy of toChild[1] would keep its stdin from ever ending.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<std::string> variables(environment);
    for (char** entry = environ; *entry != nullptr; ++entry)
        variables.emplace_back(*entry);  // later entries lose: the given ones come first
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // These pointers stay valid because variables is complete by now; growing it could move the
    // strings.
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the child's ends closed here, reading output_ can end once the child's side is gone.
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
}

ChildProcess::~ChildProcess()
{
    closeInput();
    if (pid_ > 0 && !waitForExit(std::chrono::milliseconds(0))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0)
        close(output_);
}

bool ChildProcess::writeLine(const std::string& line)
{
    const std::string data = line + '\n';
    return input_ >= 0 && write(input_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

void ChildProcess::closeInput()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    return reader_.readLine(output_, timeout);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            // A status can be collected only once; clearing pid_ also keeps the destructor from
            // signalling a number the system may have reused.
            pid_ = -1;
            // Exit code 3 gives 3, death by SIGKILL gives -9.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        // Tested after waitpid, so a zero timeout still checks once, as the destructor needs.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ChildProcess::buildDirectory()
{
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    const std::string program(path.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    // "/a/b/test" gives "/a/b/"; if readlink fails, npos + 1 wraps to 0 and the result is empty.
    return program.substr(0, program.rfind('/') + 1);
}
