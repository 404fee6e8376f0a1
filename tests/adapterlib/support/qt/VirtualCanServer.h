// Test peer: a server speaking the line protocol of Qt's virtualcan plugin on 127.0.0.1, listening
// before the library connects, so the plugin in the library joins it as a client. Lets a test see
// byte-exact what the plugin writes ("can0:<decimal id>#<flags>#<hex payload>") and feed it frames
// ("<decimal id>#<flags>#<hex payload>"), and take the bus away. It listens on a port the kernel
// picks, so servers of tests running side by side never meet.
#pragma once

#include "tests/adapterlib/support/posix/LineReader.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class VirtualCanServer {
public:
    VirtualCanServer();
    ~VirtualCanServer();
    VirtualCanServer(const VirtualCanServer&) = delete;
    VirtualCanServer& operator=(const VirtualCanServer&) = delete;

    bool listening() const { return listener_ >= 0; }
    std::uint16_t port() const;
    // Waits for the next client and its "connect:canN" line; returns N's name ("can0").
    std::optional<std::string> acceptClient(std::chrono::milliseconds timeout);
    // The client's next line without its newline; nullopt on timeout or when it closed.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    bool send(const std::string& line);
    // Closes the client's connection, as the plugin's server does when its process ends.
    void dropClient();

private:
    int listener_ = -1;
    int client_ = -1;
    LineReader reader_;
};
