// A serial port in raw mode (8N1, no flow control, no XON/XOFF): a USB adapter's virtual port, a
// UART or a pty. One thread reads while others write.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class SerialPort {
public:
    // How long read() waits for input at most.
    static constexpr std::chrono::milliseconds kReadWait{20};
    // How long a write waits for room in the output at most.
    static constexpr std::chrono::milliseconds kWriteWait{1000};

    // `name` as the user wrote it: a device path on Linux, COM5 or \\.\COM12 on Windows. nullptr
    // with a one-line reason in `why` when it cannot be opened or set up.
    static std::unique_ptr<SerialPort> open(const std::string& name, std::uint32_t baud, std::string& why);

    virtual ~SerialPort() = default;

    // Waits up to kReadWait for input; the count of bytes read into `buffer`, 0 when none came,
    // nullopt with `why` once the port is gone (the adapter pulled, the pty closed).
    virtual std::optional<std::size_t> read(char* buffer, std::size_t size, std::string& why) = 0;
    // Writes all of `bytes`; false with `why` when it could not within `wait`. Only one thread
    // may write with a `wait` other than kWriteWait, and none may read meanwhile.
    virtual bool write(std::string_view bytes, std::string& why, std::chrono::milliseconds wait) = 0;
    // Drops what waits in the port's input.
    virtual void discardInput() = 0;
};
