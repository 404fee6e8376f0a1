/*
 * Serves the serial port through a synchronous Windows handle, with the driver's timeouts doing
 * the waiting. Those timeouts belong to the port, not to a single call, so open() sets them before
 * it hands the port out and write() sets them again for an unusual wait. As soon as the handle is
 * open it has an owning object, so a failed set-up closes it by returning.
 */
#include "adapterlib/slcan/SerialPort.h"

#include <windows.h>

namespace {

std::string errorText(DWORD error)
{
    char text[256] = {};
    // System messages can contain insert markers such as %1; with no arguments to fill them, they
    // must be ignored. On failure the length is 0 and the error number is shown instead.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, sizeof text, nullptr);
    std::string result(text, length);
    // System messages usually end in a full stop and a line break, which would spoil a one-line
    // reason.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();
    return result.empty() ? "error " + std::to_string(error) : result;
}

// COM10 and above are only reachable as \\.\COM10; the prefix does no harm below.
std::string devicePath(const std::string& name)
{
    // rfind() from position 0 tests only the start, so a name that already has the prefix is left
    // as it is.
    return name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
}

class WindowsSerialPort final : public SerialPort {
public:
    explicit WindowsSerialPort(HANDLE handle) : handle_(handle) {}
    ~WindowsSerialPort() override { CloseHandle(handle_); }

    std::optional<std::size_t> read(char* buffer, std::size_t size, std::string& why) override
    {
        DWORD count = 0;
        if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &count, nullptr)) {
            why = errorText(GetLastError());
            return std::nullopt;
        }
        // A read that timed out succeeds with a count of 0, meaning no input yet.
        return count;
    }

    bool write(std::string_view bytes, std::string& why, std::chrono::milliseconds wait) override
    {
        if (wait != kWriteWait)
            setTimeouts(wait);
        DWORD count = 0;
        if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr)) {
            why = "cannot write: " + errorText(GetLastError());
            return false;
        }
        // A write timeout is not an error to WriteFile(): it succeeds with a short count, so only
        // the count reveals it.
        if (count != bytes.size()) {
            why = "takes no more output";
            return false;
        }
        return true;
    }

    // A read returns what has come at once, else waits up to kReadWait for the first byte.
    bool setTimeouts(std::chrono::milliseconds writeWait)
    {
        // The write multiplier stays 0, so the limit does not grow with the length of the text.
        // Windows takes a total of 0 as no limit at all, so writeWait must be above 0.
        COMMTIMEOUTS timeouts{};
        // This mode needs MAXDWORD in both fields and a constant above 0; with the other two at 0,
        // a read would return at once even without input.
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(kReadWait.count());
        timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(writeWait.count());
        return SetCommTimeouts(handle_, &timeouts) != 0;
    }

    void discardInput() override { PurgeComm(handle_, PURGE_RXCLEAR); }

private:
    const HANDLE handle_;
};

} // namespace

std::unique_ptr<SerialPort> SerialPort::open(const std::string& name, std::uint32_t baud, std::string& why)
{
    // Share mode 0 makes the port exclusive to this handle. Without the overlapped flag,
    // ReadFile() and WriteFile() return only when they are done or timed out.
    const HANDLE handle = CreateFileA(devicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = errorText(GetLastError());
        return nullptr;
    }
    auto port = std::make_unique<WindowsSerialPort>(handle);
    DCB settings{};
    // GetCommState() needs the structure's size filled in beforehand.
    settings.DCBlength = sizeof settings;
    if (!GetCommState(handle, &settings)) {
        why = "not a serial port: " + errorText(GetLastError());
        return nullptr;
    }
    settings.BaudRate = baud;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fParity = FALSE;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDsrSensitivity = FALSE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fNull = FALSE;
    // Otherwise a line error would block further reads and writes until it was cleared with
    // ClearCommError().
    settings.fAbortOnError = FALSE;
    // Under handshake control EscapeCommFunction() could not drive these lines, as it does below.
    settings.fDtrControl = DTR_CONTROL_DISABLE;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    if (!SetCommState(handle, &settings)) {
        why = "cannot be set up: " + errorText(GetLastError());
        return nullptr;
    }
    // Some adapters only talk with DTR and RTS up; ports without the lines refuse, which is fine.
    EscapeCommFunction(handle, SETDTR);
    EscapeCommFunction(handle, SETRTS);
    if (!port->setTimeouts(kWriteWait)) {
        why = "cannot be set up: " + errorText(GetLastError());
        return nullptr;
    }
    // Comes last, so that input from before the set-up does not reach the first read.
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return port;
}
