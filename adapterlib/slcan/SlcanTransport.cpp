/*
 * Drives a serial CAN adapter by sending one text command at a time and matching what comes back
 * to it. Callers enter through request(), which waits for the answer, or transmit(), which only
 * queues; both go through submit() and writeNext(). The I/O thread parses the port's input, and
 * handle() either settles the awaited command or queues a delivery, which the delivery thread
 * passes to the listener. The awaited command, the queue, the deliveries and the lost_ and
 * stopping_ flags are shared under mutex_. open() must get the channel open before it starts the
 * delivery thread.
 */
#include "adapterlib/slcan/SlcanTransport.h"

#include "adapter/PrintableText.h"
#include "adapterlib/device/LibraryLines.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Reads and drops whatever the device says until it has been quiet a while.
bool drain(SerialPort& port, std::string& why)
{
    std::array<char, 256> buffer;
    // The upper bound is for a device that never falls silent: after 500 ms the drain ends and
    // still returns true. Only a failed read returns false.
    const auto giveUp = Clock::now() + 500ms;
    auto quietSince = Clock::now();
    while (Clock::now() - quietSince < 60ms && Clock::now() < giveUp) {
        const auto count = port.read(buffer.data(), buffer.size(), why);
        if (!count)
            return false;
        // Any byte restarts the 60 ms of quiet, so an answer that arrives in pieces is dropped
        // whole as long as its gaps are shorter than that.
        if (*count > 0)
            quietSince = Clock::now();
    }
    return true;
}

// A value echoed in a refusal: in quotes, escaped and cut. Built by appending: GCC 12 at -O3 warns
// wrongly about a string literal + std::string.
std::string quoted(std::string_view value)
{
    std::string text(1, '"');
    text += printableText(value, 32);
    text += '"';
    return text;
}

} // namespace

// Takes one comma-separated entry per turn and stops at the first bad one, so the caller gets
// either all ports or one reason. "ttyACM0,ttyUSB0@9600" gives ttyACM0 at the default 115200 and
// ttyUSB0 at 9600.
std::variant<std::vector<SlcanTransport::Port>, std::string> SlcanTransport::parsePorts(std::string_view options)
{
    std::vector<Port> ports;
    while (true) {
        const std::size_t comma = options.find(',');
        std::string_view entry = options.substr(0, comma);
        Port port;
        // The last '@' splits off the baud rate, so a name may hold an '@' itself if a rate
        // follows: "a@b@9600" is port "a@b" at 9600, while "a@b" alone is refused because "b" is
        // not a number.
        if (const std::size_t at = entry.rfind('@'); at != std::string_view::npos) {
            const std::string_view baud = entry.substr(at + 1);
            const auto [end, error] = std::from_chars(baud.data(), baud.data() + baud.size(), port.baud);
            // from_chars stops at the first character that is no digit, so the end is compared
            // too: "9600x" would otherwise pass as 9600. A value too big for 32 bits comes back as
            // an error, and 0 is refused here.
            if (baud.empty() || error != std::errc() || end != baud.data() + baud.size() || port.baud == 0)
                return quoted(baud) + " is not a baud rate (slcan:<port>[@<baud>][,<port>[@<baud>]])";
            entry = entry.substr(0, at);
        }
        // Tested after the rate is cut off, so "@9600", an empty option string and the empty entry
        // after a trailing comma all end here.
        if (entry.empty())
            return std::string("a port name is missing (slcan:<port-for-CAN1>[,<port-for-CAN2>])");
        if (std::any_of(entry.begin(), entry.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
            return quoted(entry) + " is not a port name";
        port.name = std::string(entry);
        ports.push_back(port);
        if (comma == std::string_view::npos)
            break;
        // Reached only when another comma follows, so exactly two ports pass and a third entry is
        // refused before it is parsed.
        if (ports.size() == 2)
            return std::string("at most two ports, one for CAN1 and one for CAN2");
        options = options.substr(comma + 1);
    }
    return ports;
}

std::optional<char> SlcanTransport::rateDigit(std::uint32_t bitsPerSecond)
{
    static constexpr std::pair<std::uint32_t, char> kRates[] = {
        {20'000, '1'}, {50'000, '2'}, {100'000, '3'}, {125'000, '4'}, {250'000, '5'}, {500'000, '6'}, {1'000'000, '8'},
    };
    for (const auto& [rate, digit] : kRates)
        if (rate == bitsPerSecond)
            return digit;
    return std::nullopt;
}

// Scans down from bit 7 to the highest flag set. For 0x24 (bits 5 and 2) it stops at 5 and gives
// 0x85. Zero has to return early, because the loop ends only on a set bit.
std::uint8_t SlcanTransport::codeForStatusFlags(std::uint8_t flags)
{
    if (flags == 0)
        return 0;
    std::uint8_t highest = 7;
    while ((flags & (1u << highest)) == 0)
        --highest;
    return static_cast<std::uint8_t>(0x80 + highest);
}

// All four characters after the V must be hex digits, but the last two must also be decimal.
// "V1013" gives 13, while "V10A3" gives nullopt because 'A' cannot be a tens digit. The result
// therefore lies between 0 and 99.
std::optional<std::uint8_t> SlcanTransport::versionInReply(std::string_view reply)
{
    if (reply.size() != 5 || reply[0] != 'V' || !std::all_of(reply.begin() + 1, reply.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        }))
        return std::nullopt;
    const char tens = reply[3];
    const char ones = reply[4];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
        return std::nullopt;
    return static_cast<std::uint8_t>((tens - '0') * 10 + (ones - '0'));
}

// Checks everything that needs no device first (options, channel number, bit rate), so a wrong
// setting is reported without touching the port. On failure it returns nullptr with the reason in
// why, prefixed by the setting it came from.
std::unique_ptr<Transport> SlcanTransport::open(std::string_view options, const TransportRequest& request, std::string& why)
{
    const std::string quoted = std::string(TransportSelection::kVariable) + "=\"" + printableText("slcan:" + std::string(options)) + "\": ";
    const auto parsed = parsePorts(options);
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
        why = quoted + *reason;
        return nullptr;
    }
    const auto& ports = std::get<std::vector<Port>>(parsed);
    const std::string channelName = "CAN" + std::to_string(request.channelNumber);
    if (static_cast<std::size_t>(request.channelNumber) > ports.size()) {
        why = quoted + "no port named for " + channelName + " (slcan:<port-for-CAN1>,<port-for-CAN2>)";
        return nullptr;
    }
    // Channel numbers count from 1 and the list from 0: CAN2 takes ports[1].
    const Port& chosen = ports[static_cast<std::size_t>(request.channelNumber - 1)];
    const std::string shownPort = "port " + printableText(chosen.name, 64);
    const auto rate = rateDigit(request.bitRate);
    if (!rate) {
        why = quoted + "the protocol has no command for " + std::to_string(request.bitRate) + " bit/s";
        return nullptr;
    }
    std::string portWhy;
    auto port = SerialPort::open(chosen.name, chosen.baud, portWhy);
    if (!port) {
        why = quoted + shownPort + " cannot be opened: " + printableText(portWhy);
        return nullptr;
    }
    // A half-typed command ends, a channel left open closes, auto-poll goes on; their answers go.
    if (!port->write("\r\r\rC\rX1\r", portWhy, SerialPort::kWriteWait) || !drain(*port, portWhy)) {
        why = quoted + shownPort + " " + printableText(portWhy);
        return nullptr;
    }
    // Drops what came in after the last read of the drain. This has to happen before the transport
    // exists, since its constructor starts the thread that reads the port.
    port->discardInput();
    auto transport = std::make_unique<SlcanTransport>(std::move(port), chosen.name, request.listener);
    // The rate has to be set while the channel is still closed, so S goes before O; 500000 bit/s
    // sends "S6" and then "O". When either fails, returning destroys the transport, which ends its
    // I/O thread and closes the channel again.
    for (const std::string& command : {std::string("S") + *rate, std::string("O")}) {
        const Reply reply = transport->request(command + "\r", Expect::Ok);
        if (reply.status != Reply::Status::Ok) {
            why = quoted + shownPort + " " + describe(reply, command);
            return nullptr;
        }
    }
    // Only now: the adapter that opens holds its lock until this returns, so nothing may reach
    // the listener before.
    transport->delivery_ = std::thread([raw = transport.get()] { raw->deliveryLoop(); });
    return transport;
}

std::string SlcanTransport::describe(const Reply& reply, std::string_view command)
{
    switch (reply.status) {
    case Reply::Status::Ok:
        break;
    case Reply::Status::Bell:
        return "refused " + std::string(command) + " (answered BEL)";
    case Reply::Status::Silent:
        return "did not answer " + std::string(command) + " within a second (is it an slcan adapter?)";
    case Reply::Status::Lost:
        return "is gone";
    }
    return "answered " + std::string(command);
}

SlcanTransport::SlcanTransport(std::unique_ptr<SerialPort> port, std::string portName, TransportListener& listener)
    : port_(std::move(port)), portName_(std::move(portName)), listener_(listener)
{
    // Started in the body, when all members are initialised, because ioLoop() uses the port, the
    // mutex and the parser from its first turn.
    io_ = std::thread([this] { ioLoop(); });
}

// Sets stopping_ and fails all open commands under the lock, then wakes the waiters and joins both
// threads. The lock must be released before the joins, since both loops need it to see stopping_.
// Deliveries the delivery thread has not yet taken are dropped.
SlcanTransport::~SlcanTransport()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (awaited_)
            settleCommand(*awaited_, Reply{Reply::Status::Lost, {}});
        for (Command& command : queued_)
            settleCommand(command, Reply{Reply::Status::Lost, {}});
    }
    settled_.notify_all();
    delivered_.notify_all();
    io_.join();
    // Not joinable when open() gave up before starting the delivery thread; joining it then would
    // throw.
    if (delivery_.joinable())
        delivery_.join();
    // The channel left closed, as a next program expects; briefly, as a close has 1000 ms in all.
    if (!lost_) {
        std::string ignored;
        port_->write("C\r", ignored, kCloseWait);
    }
}

// Queues the command and sleeps until its outcome is settled. The wait releases mutex_, which the
// I/O thread needs to settle anything. Must not be called with mutex_ held, as it takes the lock
// itself.
SlcanTransport::Reply SlcanTransport::request(std::string text, Expect expect)
{
    // Shared with the queued command, so the outcome stays alive if the wait below runs out and
    // this call returns before the command is settled.
    auto outcome = std::make_shared<Outcome>();
    std::unique_lock lock(mutex_);
    if (lost_ || stopping_)
        return Reply{Reply::Status::Lost, {}};
    submit(Command{std::move(text), expect, 0, false, outcome});
    // Each command ahead settles within kReplyWait; this bound only guards against a stuck device.
    settled_.wait_for(lock, kReplyWait * 4, [&] { return outcome->settled; });
    return outcome->settled ? outcome->reply : Reply{Reply::Status::Silent, {}};
}

void SlcanTransport::submit(Command command)
{
    queued_.push_back(std::move(command));
    writeNext();
}

void SlcanTransport::writeNext()
{
    // Writes at most one command per call: after a successful write awaited_ is set, and after a
    // failed one lost_ is. Either ends the loop.
    while (!awaited_ && !queued_.empty() && !lost_) {
        // Moved to awaited_ before the write, so that markLost() finds this command there and
        // settles it as Lost if the write fails. The reply time also counts from before the write.
        awaited_ = std::move(queued_.front());
        queued_.pop_front();
        awaited_->sentAt = Clock::now();
        std::string why;
        if (!port_->write(awaited_->text, why, SerialPort::kWriteWait))
            markLost(why);
    }
}

// A request's caller is woken through its outcome, while a send without one is reported to the
// listener by its token. For a send, anything but Ok (Bell, Silent or Lost) counts as refused, and
// a forgotten send is reported to nobody.
void SlcanTransport::settleCommand(Command& command, Reply reply)
{
    if (command.outcome) {
        command.outcome->settled = true;
        command.outcome->reply = std::move(reply);
        settled_.notify_all();
    } else if (!command.forgotten) {
        const bool sent = reply.status == Reply::Status::Ok;
        deliver(Delivery{sent ? Delivery::Kind::Transmitted : Delivery::Kind::Refused, {}, command.token});
    }
}

// Needs an awaited command, since it is dereferenced without a check; the callers test for it
// first.
void SlcanTransport::settle(Reply reply)
{
    if (reply.status == Reply::Status::Bell)
        deliver(Delivery{Delivery::Kind::BusError, {}, 0, 0xFF});  // before the sender hears of it
    Command command = std::move(*awaited_);
    // Cleared before writeNext(), which writes nothing while a command is awaited.
    awaited_.reset();
    settleCommand(command, std::move(reply));
    writeNext();
}

void SlcanTransport::markLost(const std::string& why)
{
    // Both a failed read and a failed write lead here, so the first one reports the loss and later
    // calls do nothing. While stopping, nothing is printed.
    if (lost_)
        return;
    lost_ = true;
    if (!stopping_)
        LibraryLines::say("slcan: port " + printableText(portName_, 64) + " " + printableText(why) +
                          "; calls fail until the next connect");
    std::optional<Command> awaited = std::move(awaited_);
    // A moved-from optional still holds a value, so without the reset awaited_ would go on looking
    // occupied.
    awaited_.reset();
    std::deque<Command> queued = std::move(queued_);
    queued_.clear();
    if (awaited)
        settleCommand(*awaited, Reply{Reply::Status::Lost, {}});
    for (Command& command : queued)
        settleCommand(command, Reply{Reply::Status::Lost, {}});
}

// Joins frames to the last delivery only if that one holds frames too, which keeps the order
// between frames and outcomes. Frame, frame, transmitted, frame becomes three deliveries: two
// frames, the outcome, one frame.
void SlcanTransport::deliver(Delivery delivery)
{
    if (delivery.kind == Delivery::Kind::Frames && !deliveries_.empty() &&
        deliveries_.back().kind == Delivery::Kind::Frames) {
        auto& frames = deliveries_.back().frames;
        frames.insert(frames.end(), delivery.frames.begin(), delivery.frames.end());
    } else {
        deliveries_.push_back(std::move(delivery));
    }
    delivered_.notify_one();
}

// Decides whether an event answers the awaited command. A frame never does, so frames may arrive
// between a command and its reply. A BEL ends whatever is awaited, and without a command it is a
// bus error alone. Called with mutex_ held.
void SlcanTransport::handle(const SlcanEvent& event)
{
    using Kind = SlcanEvent::Kind;
    switch (event.kind) {
    case Kind::Frame:
        deliver(Delivery{Delivery::Kind::Frames, {event.frame}});
        return;
    case Kind::Bell:
        if (awaited_)
            settle(Reply{Reply::Status::Bell, {}});
        else
            deliver(Delivery{Delivery::Kind::BusError, {}, 0, 0xFF});
        return;
    case Kind::Ok:
        // A plain acknowledgement settles requests and sends alike, but not a command that expects
        // text: V and F stay awaited until text or a BEL comes or the time runs out.
        if (awaited_ && awaited_->expect != Expect::Text)
            settle(Reply{Reply::Status::Ok, {}});
        return;
    case Kind::TransmitOk:
        if (awaited_ && awaited_->expect == Expect::SendOk)
            settle(Reply{Reply::Status::Ok, {}});
        return;
    case Kind::Text:
        if (awaited_ && awaited_->expect == Expect::Text)
            settle(Reply{Reply::Status::Ok, event.text});
        return;  // junk otherwise
    }
}

void SlcanTransport::ioLoop()
{
    std::array<char, 4096> buffer;
    while (true) {
        std::string why;
        // Read without the lock, so that other threads can queue and write commands while this one
        // waits for input.
        const auto count = port_->read(buffer.data(), buffer.size(), why);
        // Taken before the lock, so that waiting for mutex_ does not make frames look later than
        // they were. All frames completed by one read share this time.
        const std::int64_t readAtNs = CanFrame::realtimeNowNs();
        std::lock_guard lock(mutex_);
        // Tested before the read's result, so a port that fails during shutdown is not reported as
        // lost.
        if (stopping_)
            return;
        if (!count) {
            markLost(why);
            return;
        }
        parser_.feed(std::string_view(buffer.data(), *count), [&](SlcanEvent event) {
            event.frame.receivedAtNs = readAtNs;
            handle(event);
        });
        // Checked after the input is parsed, so a reply in this very read still counts even if the
        // second is over.
        if (awaited_ && Clock::now() - awaited_->sentAt >= kReplyWait)
            settle(Reply{Reply::Status::Silent, {}});
    }
}

void SlcanTransport::deliveryLoop()
{
    std::unique_lock lock(mutex_);
    while (true) {
        // The condition is tested before sleeping, so deliveries queued before this thread started
        // are picked up at once.
        delivered_.wait(lock, [&] { return stopping_ || !deliveries_.empty(); });
        if (stopping_)
            return;
        // Takes the whole queue and lets go of the lock before calling the listener. The I/O
        // thread can go on filling deliveries_ meanwhile, and the listener may call back into
        // methods that lock mutex_. A batch once taken is delivered to its end, even when
        // stopping_ is set in between.
        std::deque<Delivery> batch = std::move(deliveries_);
        deliveries_.clear();
        lock.unlock();
        for (const Delivery& delivery : batch) {
            switch (delivery.kind) {
            case Delivery::Kind::Frames:
                listener_.framesReceived(delivery.frames);
                break;
            case Delivery::Kind::Transmitted:
                listener_.transmitted(delivery.token);
                break;
            case Delivery::Kind::Refused:
                listener_.transmitRefused(delivery.token);
                break;
            case Delivery::Kind::BusError:
                listener_.busError(delivery.code);
                break;
            }
        }
        lock.lock();
    }
}

bool SlcanTransport::setBitRate(std::uint32_t bitsPerSecond)
{
    const auto digit = rateDigit(bitsPerSecond);
    // A rate without a digit returns false before anything is sent, so the channel stays open at
    // its present rate.
    return digit && reopenChannel(digit);
}

bool SlcanTransport::reopenChannel(std::optional<char> rate)
{
    request("C\r", Expect::Ok);  // BEL when already closed
    bool ok = true;
    if (rate)
        ok = request(std::string("S") + *rate + "\r", Expect::Ok).status == Reply::Status::Ok;
    // Sent even if the new rate was refused, so that the channel does not stay closed for that
    // reason; the result is still false then.
    const Reply opened = request("O\r", Expect::Ok);
    // A lost port has already been reported by markLost(), so it is not reported a second time.
    if (opened.status != Reply::Status::Ok && opened.status != Reply::Status::Lost)
        LibraryLines::say("slcan: port " + printableText(portName_, 64) + " " + describe(opened, "O") +
                          "; the channel stays closed");
    return ok && opened.status == Reply::Status::Ok;
}

// Returns without waiting for the device. Queued means accepted, perhaps still behind another
// command; the outcome follows through the listener with this token.
Transport::TransmitStatus SlcanTransport::transmit(TransmitToken token, const CanFrame& frame)
{
    std::lock_guard lock(mutex_);
    if (lost_)
        return TransmitStatus::Failed;
    submit(Command{slcanSendCommand(frame), Expect::SendOk, token});
    // submit() may have tried the write at once and lost the port, so lost_ is looked at again.
    return lost_ ? TransmitStatus::Failed : TransmitStatus::Queued;
}

void SlcanTransport::abortTransmit()
{
    {
        std::lock_guard lock(mutex_);
        // Sends not yet written are dropped; one written still gets its reply, which nobody wants.
        std::erase_if(queued_, [](const Command& command) { return !command.outcome; });
        // The written send stays in awaited_, so its late reply is not taken for the answer to the
        // C that follows.
        if (awaited_ && !awaited_->outcome)
            awaited_->forgotten = true;
    }
    // Called after the lock is released, because request() locks mutex_ again and a std::mutex
    // cannot be locked twice by one thread. Without a rate only C and O are sent.
    reopenChannel(std::nullopt);
}

std::optional<std::uint8_t> SlcanTransport::firmwareVersion(std::uint8_t)
{
    const Reply reply = request("V\r", Expect::Text);
    if (reply.status != Reply::Status::Ok)
        return std::nullopt;
    return versionInReply(reply.text);
}

// Returns nullopt only for a lost port; a refusal, silence or malformed text gives 0xFF. "F00"
// returns last unchanged, and "F24" gives 0x85.
std::optional<std::uint8_t> SlcanTransport::errorCode(std::uint8_t last)
{
    const Reply reply = request("F\r", Expect::Text);
    switch (reply.status) {
    case Reply::Status::Lost:
        return std::nullopt;
    case Reply::Status::Bell:
    case Reply::Status::Silent:
        return 0xFF;
    case Reply::Status::Ok:
        break;
    }
    std::uint8_t flags = 0;
    // substr throws when it starts past the end, so an empty reply starts at 0 instead of 1 and is
    // refused by the size check below.
    const std::string_view digits = std::string_view(reply.text).substr(std::min<std::size_t>(1, reply.text.size()));
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), flags, 16);
    if (reply.text.size() != 3 || reply.text[0] != 'F' || error != std::errc() || end != digits.data() + digits.size())
        return 0xFF;
    return flags == 0 ? last : codeForStatusFlags(flags);
}

void SlcanTransport::discardReceived()
{
    std::lock_guard lock(mutex_);
    // Outcomes of sends and bus errors stay queued; only frames are dropped.
    std::erase_if(deliveries_, [](const Delivery& delivery) { return delivery.kind == Delivery::Kind::Frames; });
    port_->discardInput();
    // Reset together with the input, since the rest of a line the parser was in the middle of may
    // just have been dropped.
    parser_.reset();
}
