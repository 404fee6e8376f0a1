// The tests' slcan device emulator (SlcanEmulator) as a program of its own, for what cannot hold
// it in-process: the Windows DLL under Wine (on COM5, a link to the pty) and the slcan benchmark,
// whose figures must not count the device's work. Prints "port <pty>", then takes commands, one
// a line, from its standard input until that closes and, with --commands FILE, from the lines
// added to FILE (a program under Wine writes them there):
//   put <line>                the device sends the line, a CR added
//   play <frames/s> <seconds> numbered frames at that rate: frame n has the identifier n modulo
//                             0x800 and n as its 8 data bytes (big-endian); one the port has no
//                             room for is dropped, as a device's full buffer drops it. Then
//                             prints "played <n> dropped <m>".
// With --log FILE, every command the device hears goes into FILE, one a line, as it is heard.
#include "tests/adapterlib/support/posix/SlcanEmulator.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void play(SlcanEmulator& device, double perSecond, double seconds)
{
    const auto total = static_cast<unsigned long long>(perSecond * seconds);
    const auto start = Clock::now();
    unsigned long long dropped = 0;
    unsigned long long next = 0;
    while (next < total) {
        // Every frame due by now, then a sleep to the next millisecond.
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto due = std::min(total, static_cast<unsigned long long>(elapsed * perSecond) + 1);
        for (; next < due; ++next) {
            char line[32];
            std::snprintf(line, sizeof line, "t%03X8%016llX\r", static_cast<unsigned>(next % 0x800), next);
            dropped += device.offer(line) ? 0 : 1;
        }
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    std::printf("played %llu dropped %llu\n", total, dropped);
    std::fflush(stdout);
}

void follow(SlcanEmulator& device, const std::string& command)
{
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    if (verb == "put") {
        std::string line;
        words >> line;
        device.put(line + "\r");
    } else if (verb == "play") {
        double perSecond = 0;
        double seconds = 0;
        if (words >> perSecond >> seconds && perSecond > 0 && seconds > 0)
            play(device, perSecond, seconds);
    }
}

// The lines added to a file since the last call; a line still being written waits.
class AddedLines {
public:
    explicit AddedLines(std::string path) : path_(std::move(path)) {}
    std::vector<std::string> take()
    {
        std::ifstream file(path_, std::ios::binary);
        file.seekg(static_cast<std::streamoff>(done_));
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
            done_ += end + 1;
            std::string line = text.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();  // written in a Windows program's text mode
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::string path_;
    std::size_t done_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    std::optional<std::ofstream> log;
    std::optional<AddedLines> fileCommands;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--log") == 0) {
            log.emplace(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--commands") == 0) {
            fileCommands.emplace(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: slcan_emulator [--log FILE] [--commands FILE]\n");
            return 2;
        }
    }
    SlcanEmulator device;
    std::printf("port %s\n", device.slavePath().c_str());
    std::fflush(stdout);
    std::string input;
    while (true) {
        for (const std::string& heard : device.takeCommands())
            if (log)
                *log << heard << std::endl;
        if (fileCommands)
            for (const std::string& command : fileCommands->take())
                follow(device, command);
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        if (::poll(&ready, 1, 10) <= 0)
            continue;
        char chunk[256];
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0)
            return 0;
        input.append(chunk, static_cast<std::size_t>(count));
        for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1))
            follow(device, input.substr(0, end));
    }
}
