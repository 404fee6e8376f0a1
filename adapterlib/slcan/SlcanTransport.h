// A Lawicel serial-line ("slcan") CAN adapter on a serial port as the transport of one adapter
// channel: CANable and its clones with slcan firmware, USBtin, Lawicel CANUSB and CAN232.
// - Connect: a few CRs end a half-typed command, C closes a channel a previous program left open
//   and X1 turns Lawicel's auto-poll on (both answers ignored: BEL when already closed, BEL for X
//   on devices that always send what they receive); the input is dropped, then Sn sets the rate
//   and O opens the channel. A BEL or a second without answer to Sn or O refuses the connect.
// - One command awaits its reply at a time; replies are matched to commands in the order sent, so
//   a bare CR that acknowledges is never taken for an empty line. Commands wait in a queue
//   meanwhile. An I/O thread reads the port and settles replies; a delivery thread hands frames
//   and outcomes to the listener, so a listener waiting for the adapter never delays a reply.
// - A send is acknowledged by CR, "z" or "Z" (firmwares and auto-poll differ) and refused by BEL;
//   the protocol confirms nothing on the bus. A reply not come within a second ends the wait.
// - The protocol has no command to abort sends: abortTransmit closes and reopens the channel.
// Value of QDM2600_BEX_CAN_BUS: slcan:<port-for-CAN1>[,<port-for-CAN2>], each port with an
// optional @<baud> (default 115200; USB adapters ignore it).
#pragma once

#include "adapterlib/TransportSelection.h"
#include "adapterlib/device/Transport.h"
#include "adapterlib/slcan/SerialPort.h"
#include "adapterlib/slcan/SlcanLine.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SlcanTransport final : public Transport {
public:
    static constexpr std::chrono::milliseconds kReplyWait{1000};
    static constexpr std::chrono::milliseconds kSendWait{100};
    static constexpr std::chrono::milliseconds kCloseWait{200};
    static constexpr std::uint32_t kDefaultBaud = 115200;

    struct Port {
        std::string name;
        std::uint32_t baud = kDefaultBaud;
    };
    // The ports named for CAN1 and CAN2, or a one-line reason.
    static std::variant<std::vector<Port>, std::string> parsePorts(std::string_view options);
    // The Sn command's digit for a bit rate; nullopt for a rate the protocol has no command for.
    static std::optional<char> rateDigit(std::uint32_t bitsPerSecond);
    // The error code for the status flags of an F reply (0 for none): a code the adapter's code
    // table has no name for, 0x80 + the number of the highest flag set.
    static std::uint8_t codeForStatusFlags(std::uint8_t flags);
    // The firmware version in a V reply ("Vhhss" gives ss read as decimal), nullopt without one.
    static std::optional<std::uint8_t> versionInReply(std::string_view reply);

    static std::unique_ptr<Transport> open(std::string_view options, const TransportRequest& request, std::string& why);

    SlcanTransport(std::unique_ptr<SerialPort> port, std::string portName, TransportListener& listener);
    ~SlcanTransport() override;

    bool setBitRate(std::uint32_t bitsPerSecond) override;
    TransmitStatus transmit(TransmitToken token, const CanFrame& frame) override;
    void abortTransmit() override;
    std::optional<std::uint8_t> firmwareVersion(std::uint8_t controller) override;
    std::optional<std::uint8_t> errorCode(std::uint8_t last) override;
    void discardReceived() override;
    std::chrono::nanoseconds acknowledgementWait() const override { return kSendWait; }

private:
    enum class Expect { Ok, SendOk, Text };
    struct Reply {
        enum class Status { Ok, Bell, Silent, Lost } status;
        std::string text{};  // for Expect::Text
    };
    struct Outcome {
        bool settled = false;
        Reply reply{Reply::Status::Silent, {}};
    };
    struct Command {
        std::string text;
        Expect expect;
        TransmitToken token = 0;              // a send's; its outcome goes to the listener
        bool forgotten = false;               // a send whose outcome nobody wants any more
        std::shared_ptr<Outcome> outcome{};   // a request's, whose caller waits for it
        std::chrono::steady_clock::time_point sentAt{};
    };
    struct Delivery {
        enum class Kind { Frames, Transmitted, Refused, BusError } kind;
        std::vector<CanFrame> frames{};
        TransmitToken token = 0;
        std::uint8_t code = 0;
    };

    // Sends a command and waits for its reply.
    Reply request(std::string text, Expect expect);
    static std::string describe(const Reply& reply, std::string_view command);
    // Sends or queues a command. Needs mutex_.
    void submit(Command command);
    // Writes the next queued command when none awaits its reply. Needs mutex_.
    void writeNext();
    // Ends the awaited command with this reply and writes the next. Needs mutex_.
    void settle(Reply reply);
    void settleCommand(Command& command, Reply reply);  // needs mutex_
    void handle(const SlcanEvent& event);
    // The port is gone or unwritable: every command fails from now on. Needs mutex_.
    void markLost(const std::string& why);
    void deliver(Delivery delivery);  // needs mutex_
    void ioLoop();
    void deliveryLoop();
    // Closes the channel and opens it again, at a new rate when one is given.
    bool reopenChannel(std::optional<char> rate);

    const std::unique_ptr<SerialPort> port_;
    const std::string portName_;
    TransportListener& listener_;

    std::mutex mutex_;
    std::condition_variable settled_;    // a request's outcome settled
    std::condition_variable delivered_;  // deliveries_ filled or stopping_
    SlcanLineParser parser_;
    std::optional<Command> awaited_;
    std::deque<Command> queued_;
    std::deque<Delivery> deliveries_;
    bool lost_ = false;
    bool stopping_ = false;
    std::thread io_;
    std::thread delivery_;  // started once the channel is open
};
