// The library and the utility on Qt's virtualcan plugin (qt:virtualcan), CPU per received frame
// beside Qt's own canbusutil as the floor. This program hosts the bus: a server speaking the
// plugin's line protocol on a port of 127.0.0.1 the kernel picks, forwarding frames between its
// clients as the plugin's own server does. Each party is a process of its own, a client of that
// bus, and its CPU time is read from /proc while it receives:
//   canbusutil -l virtualcan <device>        the floor: Qt's plugin and a line printed per frame
//   library   this program on the library, a thread in CAN_Receive_Block (no Qt application)
//   window    this program with the utility's real window, Open clicked (on QT_QPA_PLATFORM as
//             given, offscreen when unset)
//
// Modes:
//   qt_virtualcan_bench [--hogs N] [--seconds S] [rate ...]
//       paced traffic from the bus's host (ID 0x555, DLC 8, a sequence number in the data) at
//       each rate (default 1000 2000 5000 8000 frames/s) for S seconds (default 10); prints frames
//       heard and CPU per frame of each party, the ratios to the floor and the frames lost.
//   qt_virtualcan_bench [--hogs N] --disconnect-run S RATE
//       a sender on the library sends at RATE for S seconds (a send that finds three frames
//       unconfirmed, 3, is tried again) and then calls CAN_Disconnect; checks that canbusutil heard
//       every frame whose send gave 1 and that the window's traffic record has every one.
#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/sim/GeneratedSequence.h"
#include "bench/Hogs.h"
#include "bench/LibraryTap.h"
#include "bench/OpenWindow.h"
#include "platform/WorkerThread.h"
#include "platform/widgets/Application.h"
#include "record/TrafficRecorder.h"
#include "res/resource.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <QApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A full path is needed because execv in Party does not search PATH; where the file is absent the
// child exits with 127.
constexpr const char* kCanbusutil = "/usr/lib/qt6/bin/canbusutil";
constexpr std::uint32_t kFrameId = 0x555;

// What follows "qt:virtualcan:" must equal deviceFor's string, so that the library and canbusutil
// meet on the same bus. The channel can0 is also the prefix that Bus::run expects on frame lines.
std::string busFor(std::uint16_t port)
{
    return "qt:virtualcan:tcp://127.0.0.1:" + std::to_string(port) + "/can0";
}

std::string deviceFor(std::uint16_t port) { return "tcp://127.0.0.1:" + std::to_string(port) + "/can0"; }

// The payload of a frame carrying `sequence`, as the plugin's protocol writes it (hex, byte 0 first).
std::string payloadHex(std::uint64_t sequence)
{
    // Sixteen digits and the terminator that snprintf writes after each pair, which the next pair
    // overwrites. Sequence 258 (0x0102) becomes 0201000000000000.
    char hex[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned>((sequence >> (8 * i)) & 0xFF));
    return std::string(hex, 16);
}

// Eight bytes written as hex digit pairs, separated or not, byte 0 first; nullopt when fewer.
std::optional<std::uint64_t> sequenceFromHex(const char* text)
{
    std::uint64_t sequence = 0;
    int bytes = 0;
    // At the last character p[1] is the terminator, which is no hex digit, so the pair test never
    // reads past the end. A lone digit or a separator is stepped over, and text after the eighth
    // byte is ignored. "02 01 00 00 00 00 00 00" gives 258.
    for (const char* p = text; *p != '\0' && bytes < 8;) {
        if (std::isxdigit(static_cast<unsigned char>(p[0])) && std::isxdigit(static_cast<unsigned char>(p[1]))) {
            const unsigned value = static_cast<unsigned>(std::stoul(std::string(p, 2), nullptr, 16));
            sequence |= std::uint64_t{value} << (8 * bytes++);
            p += 2;
        } else {
            ++p;
        }
    }
    return bytes == 8 ? std::optional(sequence) : std::nullopt;
}

// --- the bus: the plugin's protocol, hosted here ------------------------------------------------

class Bus {
public:
    Bus()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Without a listening socket no party could join, so the whole program ends here.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0) {
            std::perror("bus");
            std::exit(1);
        }
        socklen_t length = sizeof address;
        // The port was left 0 for bind, so the kernel's choice has to be read back before port()
        // can hand it to the parties.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the listener is ready for the loop to poll.
        thread_ = std::thread([this] { run(); });
    }
    ~Bus()
    {
        // The loop sees this within about a millisecond, its poll timeout. Only after the join may
        // the sockets be closed, since the thread uses them until then.
        running_ = false;
        thread_.join();
        for (const auto& [fd, client] : clients_)
            close(fd);
        close(listener_);
    }

    std::uint16_t port() const { return port_; }
    // Counts the clients that have sent their connect line, not those merely accepted: only joined
    // clients are given frames.
    std::size_t joined()
    {
        std::lock_guard lock(mutex_);
        return std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return c.second.joined; });
    }
    // A frame from the host to every client on can0.
    void send(std::uint64_t sequence)
    {
        const std::string line = std::to_string(kFrameId) + "##" + payloadHex(sequence) + "\n";
        // The line is only appended to each client's buffer here; the bus thread does the writing,
        // so a slow client does not hold up the caller's pacing.
        std::lock_guard lock(mutex_);
        for (auto& [fd, client] : clients_)
            if (client.joined)
                client.out += line;
    }

private:
    // `in` keeps received bytes that do not yet make a whole line, `out` the text the socket has
    // not yet taken. Both are used under mutex_.
    struct Client {
        std::string in, out;
        bool joined = false;
    };

    // One thread serves all the sockets. It lists them under the lock, polls without it so that
    // send() and joined() can get in, then takes the lock again to accept, write, read and
    // forward. Clients are added and erased only here, so the list stays valid across the unlocked
    // poll.
    void run()
    {
        while (running_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            {
                std::lock_guard lock(mutex_);
                for (const auto& [fd, client] : clients_)
                    fds.push_back({fd, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), 0});
            }
            // The timeout of 1 ms limits how long text queued by send() during the poll waits,
            // since POLLOUT was not asked for on a buffer that was empty then.
            poll(fds.data(), fds.size(), 1);
            std::lock_guard lock(mutex_);
            if ((fds[0].revents & POLLIN) != 0) {
                // Non-blocking, so that one client's full or empty socket cannot stall the thread
                // that serves them all; close-on-exec, so that parties started later do not hold
                // the connection open.
                const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0)
                    clients_[fd];
            }
            // Entry 0 is the listener. A client accepted just above is not in the list yet and
            // gets its turn in the next round.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                const int fd = fds[i].fd;
                auto found = clients_.find(fd);
                if (found == clients_.end())
                    continue;
                Client& client = found->second;
                bool gone = false;
                // Text may have been queued after the list was built, so a write is tried even
                // without POLLOUT; if the socket is full, the text simply stays for the next
                // round.
                if ((fds[i].revents & POLLOUT) != 0 || !client.out.empty()) {
                    // MSG_NOSIGNAL turns a write to a closed connection into an error return;
                    // otherwise SIGPIPE would end the benchmark.
                    const ssize_t sent = ::send(fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
                    // The socket may take only part: of 100 bytes with 60 taken, the last 40 stay
                    // queued, in order.
                    if (sent > 0)
                        client.out.erase(0, static_cast<std::size_t>(sent));
                }
                // A hang-up or error also goes through recv, so data that arrived before it is
                // still read; the client is dropped once recv gives 0 or an error.
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    char buffer[65536];
                    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                    if (got <= 0)
                        gone = true;
                    else
                        client.in.append(buffer, static_cast<std::size_t>(got));
                }
                // A read can end inside a line or bring several, so whole lines are taken and the
                // rest waits in `in`. This also runs for a client that is gone, so its last
                // complete frames are still forwarded. "can0:1365##01..." reaches the other joined
                // clients as "1365##01...", and the sender gets no copy.
                for (std::size_t end; (end = client.in.find('\n')) != std::string::npos;) {
                    const std::string line = client.in.substr(0, end);
                    client.in.erase(0, end + 1);
                    if (line.rfind("connect:", 0) == 0)
                        client.joined = true;
                    else if (line.rfind("disconnect:", 0) == 0)
                        gone = true;
                    else if (line.rfind("can0:", 0) == 0)
                        for (auto& [other, peer] : clients_)
                            if (other != fd && peer.joined)
                                peer.out += line.substr(5) + "\n";
                }
                // Erased only after the line loop, because `client` refers into this entry; output
                // still queued for it is discarded.
                if (gone) {
                    close(fd);
                    clients_.erase(found);
                }
            }
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    // Guards clients_ with its buffers, which the bus thread shares with callers of send() and
    // joined().
    std::mutex mutex_;
    std::map<int, Client> clients_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// --- the parties: child processes, read through their standard output ---------------------------

class Party {
public:
    // Forks and runs `arguments`, whose first entry is the program's path, with standard input and
    // output on pipes. The entries of `environment` are added to what the child inherits.
    Party(std::string name, std::vector<std::string> arguments, std::vector<std::string> environment = {})
        : name_(std::move(name))
    {
        int input[2], output[2];
        // Close-on-exec keeps these ends out of parties started later, where a stray copy of a
        // write end would hide the end of file. The copies that dup2 makes on 0 and 1 do not carry
        // the flag and survive execv.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            std::exit(1);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The kernel kills the child when its parent dies, so an aborted run leaves no party
            // behind. The parent may have died before this call, which the comparison with the pid
            // taken before the fork detects.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(1);
            dup2(input[0], 0);
            dup2(output[1], 1);
            // putenv keeps the pointer it is given, so each entry needs a copy that outlives the
            // loop.
            for (const std::string& entry : environment)
                putenv(strdup(entry.c_str()));
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(strdup(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and the flushing of
            // output buffers copied from the parent.
            _exit(127);
        }
        close(input[0]);
        // The parent's copy of the write end must go, or readLines would never see the end of file
        // when the child exits.
        close(output[1]);
        in_ = input[1];
        out_ = fdopen(output[0], "r");
        reader_ = std::thread([this] { readLines(); });
    }
    // The order matters: killing the child closes its end of the output pipe, which ends the
    // reader's fgets, so the join returns; only then may out_ be closed. After a successful
    // waitForExit pid_ is -1 and the kill must be skipped, since kill with -1 signals every
    // process it may.
    ~Party()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(in_);
        reader_.join();
        std::fclose(out_);
    }

    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

    // CPU seconds the process has used, all its threads, from /proc.
    double cpuSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name stands in parentheses and may itself contain spaces or a parenthesis,
        // so the fields are counted from the last one.
        const std::size_t paren = text.rfind(')');
        if (paren == std::string::npos)
            return 0;
        unsigned long long utime = 0, stime = 0;
        // Skips the eleven fields from the state to the children's major faults, then reads user
        // and system time in clock ticks. At 100 ticks a second, 250 and 50 give 3.0 s.
        std::sscanf(text.c_str() + paren + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime);
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    void command(const std::string& line)
    {
        // The roles read their commands with fgets, so the newline is what completes one.
        const std::string text = line + "\n";
        if (write(in_, text.data(), text.size()) < 0)
            std::perror(name_.c_str());
    }
    // The next line that starts with `prefix`, within `timeout`.
    std::optional<std::string> await(const std::string& prefix, Clock::duration timeout)
    {
        std::unique_lock lock(mutex_);
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            for (auto line = lines_.begin(); line != lines_.end(); ++line) {
                if (line->rfind(prefix, 0) == 0) {
                    std::string found = *line;
                    // Lines before the match are dropped with it, so callers must await lines in
                    // the order the party prints them. With "a", "count 5", "b" waiting, asking
                    // for "count " leaves only "b".
                    lines_.erase(lines_.begin(), std::next(line));
                    return found;
                }
            }
            // ended_ is looked at only after the search, so lines printed just before the party
            // exited are still found.
            if (ended_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout)
                return std::nullopt;
        }
    }
    // canbusutil: the frames it printed, by sequence number.
    std::uint64_t heardFrames()
    {
        std::lock_guard lock(mutex_);
        // A set, so a frame printed twice counts once, and sequence numbers must not repeat within
        // one party's life.
        return heard_.size();
    }
    bool heard(std::uint64_t sequence)
    {
        std::lock_guard lock(mutex_);
        return heard_.count(sequence) != 0;
    }
    // From here on, lines with a bracket go to heard_ instead of lines_. It has to be called
    // before frames are sent, since earlier lines are not counted afterwards.
    void countFrameLines() { countFrames_ = true; }
    bool waitForExit(Clock::duration timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            // WNOHANG keeps the wait within the timeout. Success reaps the child and clears pid_,
            // so the destructor leaves that number alone; on a timeout the destructor kills the
            // child.
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private:
    // Runs on reader_ until the party closes its output, sorting each line into heard_ or lines_
    // and waking await() for the latter.
    void readLines()
    {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, out_) != nullptr) {
            std::lock_guard lock(mutex_);
            if (countFrames_) {
                // canbusutil: "       555   [8]  01 00 00 00 00 00 00 00"
                const char* bracket = std::strchr(buffer, ']');
                if (bracket != nullptr) {
                    // A line with a bracket but fewer than eight data bytes is dropped: it is
                    // neither counted nor offered to await().
                    if (const auto sequence = sequenceFromHex(bracket + 1))
                        heard_.insert(*sequence);
                    continue;
                }
            }
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines_.push_back(line);
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        // Lets a waiting await() return at once instead of sitting out its timeout.
        ended_ = true;
        changed_.notify_all();
    }

    std::string name_;
    pid_t pid_ = -1;
    int in_ = -1;
    FILE* out_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::set<std::uint64_t> heard_;
    bool countFrames_ = false;
    bool ended_ = false;
};

// The path with which the role processes are started; main sets it before any Party is made.
std::string self;

// The window's platform: the one this program was given, else offscreen.
std::vector<std::string> windowEnvironment()
{
    // An empty value is treated like an unset one.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return {std::string("QT_QPA_PLATFORM=") + (platform != nullptr && *platform != '\0' ? platform : "offscreen")};
}

// "count <frames> lost <frames>" from a party on the library.
std::pair<std::uint64_t, std::uint64_t> countOf(Party& party)
{
    // Both roles answer any line but quit with a count line. The library role reports the frames
    // its tap counted, the window role the frames already shown.
    party.command("count");
    const auto answer = party.await("count ", 10s);
    unsigned long long frames = 0, lost = 0;
    if (answer)
        std::sscanf(answer->c_str(), "count %llu lost %llu", &frames, &lost);
    return {frames, lost};
}

void sleepUntil(Clock::time_point when)
{
    std::this_thread::sleep_until(when);
}

// --- the paced measurement ------------------------------------------------------------------------

int measure(const std::vector<unsigned>& rates, std::chrono::seconds during)
{
    // Declared before the parties and so destroyed after them: the children are ended while their
    // bus still runs.
    Bus bus;
    Party floor("canbusutil", {kCanbusutil, "-l", "virtualcan", deviceFor(bus.port())},
                {"QT_LOGGING_RULES=qt.canbus*=false"});
    floor.countFrameLines();
    Party library("library", {self, "--role", "library", std::to_string(bus.port())});
    Party window("window", {self, "--role", "window", std::to_string(bus.port())}, windowEnvironment());
    const auto joinBy = Clock::now() + 30s;
    // The bus does not replay, so a party that joined after the first frame would miss it for
    // good.
    while (bus.joined() < 3 && Clock::now() < joinBy)
        std::this_thread::sleep_for(10ms);
    if (bus.joined() < 3) {
        std::printf("only %zu of the 3 parties joined the bus\n", bus.joined());
        return 1;
    }
    std::this_thread::sleep_for(1s);  // the window settles after Open

    bool allHeard = true;
    // Runs on across the rates without starting again: heard_ would not count a repeated number.
    std::uint64_t sequence = 1;
    std::printf("%-6s %-8s | %-28s | %-36s | %-36s\n", "rate", "sent", "canbusutil -l (floor)", "library alone",
                "utility window");
    for (const unsigned rate : rates) {
        const auto [libraryBefore, libraryLostBefore] = countOf(library);
        const auto [windowBefore, windowLostBefore] = countOf(window);
        const std::uint64_t floorBefore = floor.heardFrames();
        // Readings before the traffic are subtracted later, which leaves start-up and earlier
        // rates out of the figures.
        const double floorCpu = floor.cpuSeconds(), libraryCpu = library.cpuSeconds(), windowCpu = window.cpuSeconds();
        // 1 ms steps, each sending the frames due by then.
        const std::uint64_t total = static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(during.count());
        const auto start = Clock::now();
        std::uint64_t sent = 0;
        for (auto step = start; sent < total; step += 1ms) {
            // Adding one sends the first frame at once. At 2000 frames/s the step at 5 ms makes 10
            // + 1 = 11 frames due, so whatever earlier steps have not sent goes out now; the
            // minimum stops it at the total.
            const auto due = std::min<std::uint64_t>(
                total, static_cast<std::uint64_t>(std::chrono::duration<double>(step - start).count() * rate) + 1);
            for (; sent < due; ++sent)
                bus.send(sequence++);
            // Steps are absolute times, so a late wake-up does not shift the schedule: the
            // following waits shorten or return at once until it has caught up.
            sleepUntil(step + 1ms);
        }
        // Everyone has it all, or the wait ends.
        std::uint64_t floorGot = 0, libraryGot = 0, windowGot = 0, libraryLost = 0, windowLost = 0;
        const auto settleBy = Clock::now() + 10s;
        do {
            std::this_thread::sleep_for(50ms);
            floorGot = floor.heardFrames() - floorBefore;
            const auto [l, ll] = countOf(library);
            const auto [w, wl] = countOf(window);
            libraryGot = l - libraryBefore;
            windowGot = w - windowBefore;
            libraryLost = ll - libraryLostBefore;
            windowLost = wl - windowLostBefore;
        } while ((floorGot < total || libraryGot < total || windowGot < total) && Clock::now() < settleBy);
        // The maximum with 1 avoids a division by zero when nothing was heard. 0.5 s of CPU over
        // 10000 frames gives 50 us.
        const double perFloor = (floor.cpuSeconds() - floorCpu) * 1e6 / static_cast<double>(std::max<std::uint64_t>(floorGot, 1));
        const double perLibrary =
            (library.cpuSeconds() - libraryCpu) * 1e6 / static_cast<double>(std::max<std::uint64_t>(libraryGot, 1));
        const double perWindow = (window.cpuSeconds() - windowCpu) * 1e6 / static_cast<double>(std::max<std::uint64_t>(windowGot, 1));
        std::printf("%-6u %-8llu | %7llu heard, %6.1f us/frame | %7llu, %llu lost, %6.1f us/frame (%.2fx) | "
                    "%7llu, %llu lost, %6.1f us/frame (%.2fx)\n",
                    rate, static_cast<unsigned long long>(total), static_cast<unsigned long long>(floorGot), perFloor,
                    static_cast<unsigned long long>(libraryGot), static_cast<unsigned long long>(libraryLost), perLibrary,
                    perLibrary / perFloor, static_cast<unsigned long long>(windowGot),
                    static_cast<unsigned long long>(windowLost), perWindow, perWindow / perFloor);
        std::fflush(stdout);
        // One incomplete rate makes the exit code 1 for the whole run; CPU figures have no part in
        // it.
        allHeard = allHeard && floorGot == total && libraryGot == total && windowGot == total && libraryLost == 0 &&
                   windowLost == 0;
    }
    // Both are told before either is waited for, so they close side by side. The window has the
    // longer wait because its own closing may take up to 30 s; canbusutil is not asked and ends
    // with its Party.
    library.command("quit");
    window.command("quit");
    library.waitForExit(10s);
    window.waitForExit(30s);
    return allHeard ? 0 : 1;
}

// --- the disconnect run ---------------------------------------------------------------------------

std::set<std::uint64_t> recordedSequences(const std::string& path)
{
    std::set<std::uint64_t> sequences;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // The frame's data follows the first hash sign; lines without one, or with fewer than
        // eight bytes after it, add nothing.
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            if (const auto sequence = sequenceFromHex(line.c_str() + hash + 1))
                sequences.insert(*sequence);
    }
    return sequences;
}

int disconnectRun(std::chrono::seconds during, unsigned rate)
{
    Bus bus;
    // The process ID keeps the records of simultaneous runs apart.
    const std::string recordPath = "/tmp/qt_virtualcan_bench." + std::to_string(getpid()) + ".log";
    Party listener("canbusutil", {kCanbusutil, "-l", "virtualcan", deviceFor(bus.port())},
                   {"QT_LOGGING_RULES=qt.canbus*=false"});
    listener.countFrameLines();
    Party window("window", {self, "--role", "window", std::to_string(bus.port()), recordPath},
                 windowEnvironment());
    const auto joinBy = Clock::now() + 30s;
    while (bus.joined() < 2 && Clock::now() < joinBy)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(1s);
    // Started only after the wait for the listeners, because frames sent before they join would
    // count as missing.
    Party sender("sender", {self, "--role", "sender", std::to_string(bus.port()), std::to_string(rate),
                            std::to_string(during.count())});
    // The extra two minutes leave room for start-up, for sends that had to be tried again and for
    // the disconnect.
    const auto summary = sender.await("sent ", during + 120s);
    if (!summary) {
        std::printf("the sender did not finish\n");
        return 1;
    }
    unsigned long long total = 0, ones = 0;
    double seconds = 0;
    std::sscanf(summary->c_str(), "sent %llu in %lf s: %llu gave 1", &total, &seconds, &ones);
    std::set<std::uint64_t> notOne;
    // The sender prints one such line for each frame whose send did not give 1. With 5000 sent and
    // 4998 ones, reading stops after two; otherwise it stops when the sender's output ends or a
    // second passes without a line.
    while (const auto line = sender.await("not1 ", 1s)) {
        unsigned long long sequence = 0;
        if (std::sscanf(line->c_str(), "not1 %llu", &sequence) == 1)
            notOne.insert(sequence);
        if (notOne.size() == total - ones)
            break;
    }
    std::printf("sender: %s\n", summary->c_str());
    // What the listeners still have on the way.
    const auto settleBy = Clock::now() + 20s;
    // This count can include frames whose send did not give 1, so it only ends the wait; which
    // frames arrived is checked one by one below.
    while (listener.heardFrames() < ones && Clock::now() < settleBy)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    window.command("quit");
    // The window closes its recorder before it prints this line, so the record must not be read
    // earlier.
    const auto closed = window.await("closed", 60s);
    std::printf("window: %s\n", closed.value_or("did not close").c_str());
    const std::set<std::uint64_t> recorded = recordedSequences(recordPath);
    std::uint64_t missingHeard = 0, missingRecorded = 0;
    // The sender numbers from 0, where measure starts at 1. Frames whose send did not give 1 are
    // left out, since nothing claimed they were sent.
    for (std::uint64_t sequence = 0; sequence < total; ++sequence) {
        if (notOne.count(sequence) != 0)
            continue;
        missingHeard += !listener.heard(sequence);
        missingRecorded += recorded.count(sequence) == 0;
    }
    std::printf("%llu frames sent with result 1; canbusutil heard %llu frames in all, %llu of those sent with 1 "
                "missing; the window's record has %zu frames, %llu of those sent with 1 missing\n",
                ones, static_cast<unsigned long long>(listener.heardFrames()), static_cast<unsigned long long>(missingHeard),
                recorded.size(), static_cast<unsigned long long>(missingRecorded));
    std::remove(recordPath.c_str());
    // A run in which no send gave 1 has nothing missing either, so it must be failed explicitly.
    return missingHeard == 0 && missingRecorded == 0 && ones > 0 ? 0 : 1;
}

// --- the roles, each in a process of its own ------------------------------------------------------

int libraryRole(std::uint16_t port)
{
    setenv("QDM2600_BEX_CAN_BUS", busFor(port).c_str(), 1);
    if (CAN_Connect(kChannelCan1) != 1)
        return 1;
    std::atomic<bool> running{true};
    std::thread receiver([&] {
        CAN_Message message{};
        while (running)
            LibraryTap::Receive(&message);
    });
    char line[64];
    // End of file stops the role as quit does, so it also ends when the parent closes the pipe.
    while (std::fgets(line, sizeof line, stdin) != nullptr && std::strncmp(line, "quit", 4) != 0) {
        std::printf("count %llu lost %llu\n", static_cast<unsigned long long>(LibraryTap::frames.load()),
                    static_cast<unsigned long long>(LibraryTap::lost.load()));
        // Output to a pipe is buffered in blocks, so without the flush the answer would stay here
        // while the parent waits for it.
        std::fflush(stdout);
    }
    // Cleared first, so that the receiver starts no new receive after the one in hand. The join
    // comes after the disconnect because the thread may still be inside a blocking receive.
    running = false;
    CAN_Disconnect();
    receiver.join();
    return 0;
}

int windowRole(int argc, char** argv, std::uint16_t port, const char* recordPath)
{
    platform::UsePreciseTimers();
    QApplication app(argc, argv);
    // Declared before the window, which is given a plain pointer to it, so that it outlives the
    // window.
    std::unique_ptr<record::TrafficRecorder> recorder;
    if (recordPath != nullptr) {
        std::string error;
        recorder = record::TrafficRecorder::Open(recordPath, error);
        if (recorder == nullptr) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    setenv("QDM2600_BEX_CAN_BUS", busFor(port).c_str(), 1);
    CQDM2600_BEX_CAN_UtilityDlg window(TappedApi(), recorder.get());
    const std::shared_ptr<platform::WorkerThread> worker = CreateAndOpen(window);
    if (worker == nullptr) {
        std::fprintf(stderr, "Open failed: %s\n", window.ItemText(IDC_EDIT_STATUS).c_str());
        return 1;
    }
    // Commands are handled in the event loop on the window's own thread, so they can use the
    // window directly without a lock or another thread.
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char line[64];
        if (std::fgets(line, sizeof line, stdin) == nullptr || std::strncmp(line, "quit", 4) == 0) {
            // The event loop is run again below, and at end of file standard input stays readable,
            // so an enabled notifier would re-enter this handler.
            commands.setEnabled(false);
            window.Command(IDC_BUTTON_CLOSE);
            const auto giveUp = Clock::now() + 30s;
            // Frames can still be queued for the window after Close, so events are processed until
            // the worker has ended and the display has caught up with what the library handed out,
            // for 30 s at most.
            while (!(worker->HasEnded() && window.Display().TotalReceive() == LibraryTap::frames) && Clock::now() < giveUp)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (recorder != nullptr) {
                recorder->Close();
            }
            std::printf("closed: shown %llu frames\n", static_cast<unsigned long long>(window.Display().TotalReceive()));
            std::fflush(stdout);
            QCoreApplication::quit();
            return;
        }
        // Gives the frames shown, not those received, so measure waits until the window has done
        // its work for each frame.
        std::printf("count %llu lost %llu\n", static_cast<unsigned long long>(window.Display().TotalReceive()),
                    static_cast<unsigned long long>(LibraryTap::lost.load()));
        std::fflush(stdout);
    });
    return QApplication::exec();
}

int senderRole(std::uint16_t port, unsigned rate, std::chrono::seconds during)
{
    setenv("QDM2600_BEX_CAN_BUS", busFor(port).c_str(), 1);
    if (CAN_Connect(kChannelCan1) != 1)
        return 1;
    const std::uint64_t total = static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(during.count());
    std::vector<std::pair<std::uint64_t, int>> notOne;
    std::uint64_t counts[3] = {0, 0, 0};
    std::uint64_t mailboxesFull = 0;
    const auto start = Clock::now();
    for (std::uint64_t sequence = 0; sequence < total; ++sequence) {
        // Due times are counted from the start, so a send that had to be tried again does not
        // delay the plan for later ones: at 2000 frames/s, frame 500 is due at 0.25 s.
        const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                     static_cast<double>(sequence) / rate));
        sleepUntil(due);
        CAN_Message message{};
        message.ID = kFrameId;
        message.DLC = 8;
        writeGeneratedSequence(message.Data, 8, sequence);
        int result = CAN_SetCANSendMessage(&message);
        // Three frames still unconfirmed: as a program that must send them all, try again.
        for (; result == 3; result = CAN_SetCANSendMessage(&message)) {
            // Counts attempts, not frames: one frame refused five times adds five.
            ++mailboxesFull;
            std::this_thread::sleep_for(100us);
        }
        // Indexed by result, with negative results counted under 0 and those above 3 under 2; 3
        // itself cannot get past the loop above.
        ++counts[std::clamp(result, 0, 2)];
        if (result != 1)
            notOne.emplace_back(sequence, result);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto disconnecting = Clock::now();
    // Called straight after the last send, so the run also tests frames still on their way at the
    // disconnect.
    CAN_Disconnect();
    const double disconnectMs = std::chrono::duration<double, std::milli>(Clock::now() - disconnecting).count();
    // disconnectRun parses the start of this line with sscanf, so the two formats must change
    // together.
    std::printf("sent %llu in %.2f s: %llu gave 1, %llu gave 2, %llu gave 0 (3, tried again: %llu times); disconnect %.1f ms\n",
                static_cast<unsigned long long>(total), seconds, static_cast<unsigned long long>(counts[1]),
                static_cast<unsigned long long>(counts[2]), static_cast<unsigned long long>(counts[0]),
                static_cast<unsigned long long>(mailboxesFull), disconnectMs);
    // These must follow the summary, since waiting for the summary discards the lines before it.
    for (const auto& [sequence, result] : notOne)
        std::printf("not1 %llu %d\n", static_cast<unsigned long long>(sequence), result);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Kept if readlink fails; it still starts this program, because a forked child runs the same
    // executable until execv.
    self = "/proc/self/exe";
    {
        char path[4096];
        // readlink adds no terminator, so the string is built from the returned length.
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length > 0)
            self.assign(path, static_cast<std::size_t>(length));
    }
    // Role processes branch off before the benchmark's own options are read; their arguments are
    // the role, the port and then whatever that role needs.
    if (argc >= 4 && std::strcmp(argv[1], "--role") == 0) {
        const auto port = static_cast<std::uint16_t>(std::atoi(argv[3]));
        const std::string role = argv[2];
        if (role == "library")
            return libraryRole(port);
        if (role == "window")
            return windowRole(argc, argv, port, argc > 4 ? argv[4] : nullptr);
        if (role == "sender" && argc >= 6)
            return senderRole(port, static_cast<unsigned>(std::atoi(argv[4])), std::chrono::seconds(std::atoi(argv[5])));
        return 2;
    }
    CpuHogs hogs(argc, argv);
    hogs.Start();
    std::chrono::seconds during{10};
    std::vector<unsigned> rates;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            during = std::chrono::seconds(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--disconnect-run") == 0 && i + 2 < argc) {
            std::printf("qt_virtualcan_bench --disconnect-run: %s s at %s frames/s, %d CPU hog(s)\n", argv[i + 1],
                        argv[i + 2], hogs.Count());
            std::fflush(stdout);
            // Acts as soon as the option is met, so rates given before it are ignored and
            // arguments after its two values are not read.
            return disconnectRun(std::chrono::seconds(std::atoi(argv[i + 1])), static_cast<unsigned>(std::atoi(argv[i + 2])));
        } else {
            rates.push_back(static_cast<unsigned>(std::atoi(argv[i])));
        }
    }
    if (rates.empty())
        rates = {1000, 2000, 5000, 8000};
    std::printf("qt_virtualcan_bench: %lld s per rate, %u hardware threads, %d CPU hog(s); CPU per frame heard, "
                "each party a process of its own\n",
                static_cast<long long>(during.count()), std::thread::hardware_concurrency(), hogs.Count());
    std::fflush(stdout);
    return measure(rates, during);
}
