// A Lawicel serial-line CAN adapter played on a pty, scriptable: the library opens slavePath() as
// its port. The emulator answers commands as a device does (CR for OK, BEL for an error), keeps
// every command it heard, and puts whatever the test gives on the line (frames, junk, split or
// packed lines). closePort() makes the port vanish as a pulled adapter does. Two emulators linked
// are two adapters on one bus: a frame one sends while open, the other receives while open.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class SlcanEmulator {
public:
    struct Script {
        std::string sendAck = "z\r";         // the answer to t/T/r/R while open: "\r", "z\r", "Z\r", "\a", or "" for none
        std::string afterSendAck;            // bytes written in the same write as a send's answer
        bool holdSendAcks = false;           // a send's answer waits for releaseSendAcks()
        bool bellToCloseWhenClosed = true;   // Lawicel: C on a closed channel is an error
        bool knowsAutoPoll = true;           // X1 / X0; CANable answers BEL
        std::set<std::string> refused;       // commands answered BEL, e.g. "S5", "O"
        bool silent = false;                 // answers nothing at all
        std::string versionReply = "V1023";  // the line answering V
        std::string statusReply = "F00";     // the line answering F; empty: BEL
    };

    SlcanEmulator();
    ~SlcanEmulator();

    const std::string& slavePath() const { return slavePath_; }
    std::string busValue() const { return "slcan:" + slavePath_; }

    void setScript(const Script& script);
    // From now on frames sent here reach `other` (link both ways for a bus).
    void linkTo(SlcanEmulator& other);
    // Writes bytes to the library as the device would, at once.
    void put(const std::string& bytes);
    // As put, unless the port has no room now (the library not reading): then, as a device with
    // a full buffer does, drops them and gives false.
    bool offer(const std::string& bytes);
    // Every command heard, without its CR, oldest first; and forgets them.
    std::vector<std::string> takeCommands();
    // Waits until a command equal to `command` was heard (since the last takeCommands).
    bool awaitCommand(const std::string& command, std::chrono::milliseconds patience);
    // Writes the answers held back and answers sends at once from now on.
    void releaseSendAcks();
    // Waits until the library has read everything put on the line.
    bool awaitRead(std::chrono::milliseconds patience) const;
    bool channelOpen() const;
    char rateDigit() const;
    // The pty goes away: the library's reads fail from now on.
    void closePort();

private:
    void serve();
    // The answer to one command; a frame sent goes to `forward` for the linked device.
    void answer(const std::string& command, std::string& forward);
    void receiveFromBus(const std::string& lines);
    void writeNow(const std::string& bytes);  // needs mutex_

    int master_ = -1;
    int slave_ = -1;  // held so the master does not hang up while the library has the port closed
    std::string slavePath_;
    mutable std::mutex mutex_;
    std::condition_variable heard_;
    Script script_;
    std::vector<std::string> commands_;
    std::string heldAcks_;
    SlcanEmulator* linked_ = nullptr;
    std::string partial_;
    bool open_ = false;
    char rate_ = '?';
    bool stopping_ = false;
    bool closed_ = false;
    std::thread server_;
};
