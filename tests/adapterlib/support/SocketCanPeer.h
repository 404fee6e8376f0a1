// For tests on real SocketCAN interfaces, with can-utils as the independent peer.
//
// QDM2600_BEX_CAN_TEST_SOCKETCAN names two interfaces, e.g. "vcan0,vcan1" (two virtual buses)
// or "can0,can1" (two controllers on one bus, up at 250000 bit/s); unset means no CAN here and
// the tests skip. The commands run through the shell, so names are checked to be plain
// interface names before use.
#pragma once

#include "adapter/QDM2600_BEX_CAN.h"

#include <array>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace SocketCanPeer {

inline constexpr const char* kVariable = "QDM2600_BEX_CAN_TEST_SOCKETCAN";

inline bool plainName(const std::string& name)
{
    if (name.empty() || name.size() > 15)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// The two interfaces, or nullopt when the variable is unset or not two plain names.
inline std::optional<std::pair<std::string, std::string>> interfaces()
{
    const char* value = std::getenv(kVariable);
    if (value == nullptr)
        return std::nullopt;
    const std::string text = value;
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    std::pair<std::string, std::string> names{text.substr(0, comma), text.substr(comma + 1)};
    if (!plainName(names.first) || !plainName(names.second))
        return std::nullopt;
    return names;
}

// The command's standard output (and error, when it says 2>&1), and its exit status.
inline std::pair<std::string, int> run(const std::string& command);

// The two interfaces and whether they are controllers with a bit rate (not vcan), as `ip` sees it.
struct Interfaces {
    std::string if1;
    std::string if2;
    bool controllers;
};

inline std::optional<Interfaces> found()
{
    const auto names = interfaces();
    if (!names)
        return std::nullopt;
    const bool controllers = run("ip -details link show " + names->first + " 2>&1").first.find("bitrate ") != std::string::npos;
    return Interfaces{names->first, names->second, controllers};
}

// For a fixture's members: fills them from found() and gives true, or gives false and leaves them.
inline bool found(std::string& if1, std::string& if2, bool& controllers)
{
    const auto interfaces = found();
    if (interfaces)
        std::tie(if1, if2, controllers) = std::tie(interfaces->if1, interfaces->if2, interfaces->controllers);
    return interfaces.has_value();
}

inline std::string skipReason()
{
    return std::string(kVariable) + " is unset (or not two interface names): no SocketCAN interfaces to test on";
}

inline std::pair<std::string, int> run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {output, -1};
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr)
        output += buffer.data();
    const int status = pclose(pipe);
    return {output, status};
}

// The frame as cansend takes it and candump -L prints it: 3 or 8 hex digits of identifier, '#',
// the first DLC data bytes in upper-case hex, or 'R' and a non-zero DLC for a remote frame.
inline std::string canUtilsText(const CAN_Message& message)
{
    std::array<char, 32> text{};
    int length = std::snprintf(text.data(), text.size(), message.IDE != 0 ? "%08X#" : "%03X#", message.ID);
    if (message.RTR != 0) {
        length += std::snprintf(text.data() + length, text.size() - static_cast<std::size_t>(length), "R");
        if (message.DLC != 0)
            std::snprintf(text.data() + length, text.size() - static_cast<std::size_t>(length), "%X", message.DLC);
        return text.data();
    }
    for (int i = 0; i < message.DLC && i < 8; ++i)
        length += std::snprintf(text.data() + length, text.size() - static_cast<std::size_t>(length), "%02X", message.Data[i]);
    return text.data();
}

// Sockets listening to every frame on the interface (one line each in the kernel's list).
inline int receiversOn(const std::string& interface)
{
    std::ifstream list("/proc/net/can/rcvlist_all");
    int count = 0;
    for (std::string line; std::getline(list, line);)
        count += line.find(" " + interface + " ") != std::string::npos ? 1 : 0;
    return count;
}

// Starts `candump -L` on the interface for `frames` frames (or 20 s of silence) and returns once
// it listens; the future gives its output.
inline std::future<std::string> candump(const std::string& interface, int frames)
{
    const int before = receiversOn(interface);
    auto dump = std::async(std::launch::async, [=] {
        return run("candump -L -T 20000 -n " + std::to_string(frames) + " " + interface + " 2>&1").first;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (receiversOn(interface) <= before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return dump;
}

inline int cansend(const std::string& interface, const std::string& frame)
{
    return run("cansend " + interface + " " + frame + " 2>&1").second;
}

} // namespace SocketCanPeer
