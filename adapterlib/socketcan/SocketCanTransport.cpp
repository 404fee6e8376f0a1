/*
 * Turns a named CAN interface into a running transport: open examines the interface, prepares a
 * raw socket and an eventfd, and hands both to an object whose constructor starts the reader
 * thread. From then on callers' threads write frames and note them in pending_, while the reader
 * takes everything the socket delivers, matches echoes against pending_ and reports to the
 * listener. Both sides share pending_ under mutex_, plus two atomic flags that are paired with
 * writes to the eventfd. The received run belongs to the reader alone and is always delivered
 * before any loss, echo or error that followed it.
 */
#include "adapterlib/socketcan/SocketCanTransport.h"

#include "adapterlib/device/BitTiming.h"
#include "adapterlib/device/LibraryLines.h"
#include "adapterlib/socketcan/ErrorFrameMapping.h"
#include "adapter/PrintableText.h"
#include "adapterlib/socketcan/ReceiveBuffer.h"
#include "adapterlib/socketcan/Rtnetlink.h"

#include <linux/can/error.h>
#include <linux/can/netlink.h>
#include <linux/can/raw.h>
#include <linux/capability.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Position is the channel: the first name serves CAN1, the second CAN2.
constexpr std::string_view kDefaultInterfaces[2] = {"can0", "can1"};
// The most frames one recvmmsg call takes, and so the most the listener gets in one framesReceived
// call.
constexpr std::size_t kReadBatch = 256;
// How long the reader lets frames gather in the socket buffer after a read: a busy bus then costs
// one wake-up every 2 ms, not one a frame. Frames keep their kernel receive time; 2 ms of the
// fullest bus (43 frames) use a twelfth of the smallest buffer (ReceiveBuffer.h).
constexpr timespec kGatherPause{0, 2'000'000};

CappedBufferNotice cappedBufferNotice;  // once per process

// As the kernel's dev_valid_name: 1 to 15 bytes, not "." or "..", no '/', ':' or white space.
bool validInterfaceName(std::string_view name)
{
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..")
        return false;
    // The range from tab to carriage return covers the five control characters that count as white
    // space. The comma is refused as well, being the separator in the options.
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == ':' || c == ',' || c == ' ' || (c >= '\t' && c <= '\r');
    });
}

// The comma-separated names, at most two; an empty text is the defaults.
std::vector<std::string_view> splitInterfaces(std::string_view options)
{
    if (options.empty())
        return {std::begin(kDefaultInterfaces), std::end(kDefaultInterfaces)};
    std::vector<std::string_view> names;
    for (;;) {
        const std::size_t comma = options.find(',');
        names.push_back(options.substr(0, comma));
        if (comma == std::string_view::npos)
            return names;
        options = options.substr(comma + 1);
    }
}

// Asks about the effective set of the calling thread (pid 0 in the header). A failing call counts
// as not having the capability.
bool hasNetAdmin()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the call fills two 32-bit words, so the array must have both.
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    if (syscall(SYS_capget, &header, data.data()) != 0)
        return false;
    // The capability's number picks word and bit: CAP_NET_ADMIN is 12, hence word 0, bit 12.
    return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

// The interface's flags and link type through an ordinary datagram socket; nullopt when it
// does not exist.
struct LinkInfo {
    // IFF_UP, the administrative state that `ip link set up` changes; it does not tell whether the
    // bus works.
    bool up;
    bool can;
};

// Also nullopt when no socket can be had for the query.
std::optional<LinkInfo> linkInfo(const std::string& interface)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    ifreq request{};
    // Copies the terminating null too, so the name must be shorter than IFNAMSIZ, as
    // validInterfaceName demands.
    std::memcpy(request.ifr_name, interface.c_str(), interface.size() + 1);
    std::optional<LinkInfo> info;
    if (ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
        // Must be read before the next ioctl: flags and hardware address share a union in ifreq,
        // and the second answer overwrites the first.
        const bool up = (request.ifr_flags & IFF_UP) != 0;
        const bool can = ioctl(fd, SIOCGIFHWADDR, &request) == 0 && request.ifr_hwaddr.sa_family == ARPHRD_CAN;
        info = LinkInfo{up, can};
    }
    close(fd);
    return info;
}

// The command that brings the interface up; a controller at the adapter's rate after connect.
std::string upCommand(const std::string& interface)
{
    // Only an interface of kind "can" takes a bit rate; for a vcan the command ends in a plain
    // "up".
    return "ip link set " + interface
        + (SocketCanTransport::hasBitRate(interface)
               ? " up type can bitrate " + std::to_string(BitTiming::kDefaultBitRate)
               : std::string(" up"));
}

// The seconds are widened before the multiplication, which would overflow a 32-bit time_t after 2
// s.
std::int64_t nanoseconds(const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

// The kernel keeps the format in the top bits of the identifier: extended 0x123 becomes
// 0x80000123, a standard remote request for 0x123 becomes 0x40000123. The DLC must not exceed 8,
// the size of the data array. A remote frame keeps its DLC but carries no data.
can_frame toSocketFrame(const CanFrame& frame)
{
    can_frame out{};
    out.can_id = frame.id | (frame.extended ? CAN_EFF_FLAG : 0u) | (frame.remote ? CAN_RTR_FLAG : 0u);
    out.len = frame.dlc;
    if (!frame.remote)
        std::memcpy(out.data, frame.data.data(), frame.dlc);  // bytes beyond DLC are not sent: 0
    return out;
}

// Comparing can_id whole also compares the extended and remote flags in it. Data of remote frames
// is ignored, and the length is capped so that the comparison stays inside the 8 data bytes.
bool sameContent(const can_frame& a, const can_frame& b)
{
    return a.can_id == b.can_id && a.len == b.len
        && ((a.can_id & CAN_RTR_FLAG) != 0 || std::memcmp(a.data, b.data, std::min<std::size_t>(a.len, CAN_MAX_DLEN)) == 0);
}

} // namespace

std::string SocketCanTransport::check(std::string_view options)
{
    const auto names = splitInterfaces(options);
    if (names.size() > 2)
        return "socketcan takes at most two interfaces, for CAN1 and CAN2 (socketcan:<if1>,<if2>)";
    for (std::string_view name : names) {
        // An empty name is valid here; it only leaves its channel without an interface, which open
        // reports when that channel is asked for.
        if (!name.empty() && !validInterfaceName(name))
            return std::string("\"").append(printableText(name, 32)).append("\" is not an interface name");
    }
    return {};
}

std::optional<std::string> SocketCanTransport::interfaceFor(std::string_view options, int channelNumber)
{
    const auto names = splitInterfaces(options);
    // Channel 1 is index 0. Channel 0 wraps to the largest size_t and so fails the range check
    // below like any number too high.
    const auto index = static_cast<std::size_t>(channelNumber - 1);
    if (index >= names.size() || names[index].empty())
        return std::nullopt;
    return std::string(names[index]);
}

bool SocketCanTransport::hasBitRate(const std::string& interface)
{
    // An empty optional never equals "can", so an interface that is gone, or a netlink failure,
    // counts as having no bit rate.
    return Rtnetlink::linkKind(if_nametoindex(interface.c_str())) == "can";
}

std::unique_ptr<Transport> SocketCanTransport::open(std::string_view options, const TransportRequest& request,
                                                    std::string& why)
{
    const std::string channelName = "CAN" + std::to_string(request.channelNumber);
    const auto interface = interfaceFor(options, request.channelNumber);
    if (!interface) {
        why = "socketcan: no interface named for " + channelName + "; name one: QDM2600_BEX_CAN_BUS=socketcan:<if-for-CAN1>,<if-for-CAN2>";
        return nullptr;
    }
    // The name comes from the environment: a kernel name may hold bytes a terminal acts on.
    const std::string shownName = printableText(*interface, IFNAMSIZ);
    const std::string prefix = "socketcan: " + channelName + " interface " + shownName;
    // The checks go from missing to wrong type to down, so that the reason names the first thing
    // to put right.
    const auto info = linkInfo(*interface);
    if (!info) {
        why = prefix + " does not exist; plug in the adapter, or for a virtual bus: ip link add dev " + shownName
            + " type vcan && ip link set " + shownName + " up";
        return nullptr;
    }
    if (!info->can) {
        why = prefix + " is not a CAN interface; list them with: ip -brief link show type can";
        return nullptr;
    }
    if (!info->up) {
        why = prefix + " is down; bring it up: " + upCommand(*interface);
        return nullptr;
    }

    const int fd = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        why = prefix + ": no raw CAN socket (" + std::strerror(errno) + "); load the module: modprobe can-raw";
        return nullptr;
    }
    const can_err_mask_t allErrors = CAN_ERR_MASK;
    const int on = 1;
    // A smaller buffer still works, and loses only what a held-up reader cannot take in time.
    const int granted = ReceiveBuffer::request(fd, ReceiveBuffer::kWantedBytes);
    if (const auto notice = cappedBufferNotice.take(ReceiveBuffer::kWantedBytes, granted))
        std::fprintf(stderr, "QDM2600_BEX_CAN: socketcan: %s\n", notice->c_str());
    sockaddr_can address{};
    address.can_family = AF_CAN;
    // Index 0 means the interface vanished since linkInfo. It is refused below because a raw CAN
    // socket bound to index 0 would receive from every CAN interface.
    address.can_ifindex = static_cast<int>(if_nametoindex(interface->c_str()));
    // All options are set before bind, since frames arrive from bind on: none may come in without
    // its time stamp and drop count, and no error frame may be missed.
    if (setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &allErrors, sizeof allErrors) != 0
        || setsockopt(fd, SOL_CAN_RAW, CAN_RAW_RECV_OWN_MSGS, &on, sizeof on) != 0
        || setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0
        || setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) != 0 || address.can_ifindex == 0
        || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The text is built before close, which may change errno.
        why = prefix + ": cannot open a socket on it (" + std::strerror(errno) + ")";
        close(fd);
        return nullptr;
    }
    // Non-blocking, so that wokenToStop can read it without ever hanging the reader.
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        why = prefix + ": no eventfd (" + std::strerror(errno) + ")";
        close(fd);
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique. The transport now owns both
    // descriptors, and it keeps a reference to the listener, which must outlive it. The reader may
    // call the listener before open returns.
    return std::unique_ptr<Transport>(new SocketCanTransport(*interface, channelName, fd, wakeFd, request.listener));
}

SocketCanTransport::SocketCanTransport(std::string interface, std::string channelName, int socket, int wakeFd,
                                       TransportListener& listener)
    : interface_(std::move(interface)), channelName_(std::move(channelName)), socket_(socket), wakeFd_(wakeFd),
      listener_(listener)
{
    // A batch adds at most this many frames before deliverReceived empties the run.
    received_.reserve(kReadBatch);
    // Started last, when every member the reader uses is initialized.
    reader_ = std::thread([this] { run(); });
}

// The flag is set before the wake-up, so a reader that takes the wake-up finds it set. The
// descriptors are closed only after the join, because the reader polls them until it ends.
SocketCanTransport::~SocketCanTransport()
{
    stopping_ = true;
    wakeReader();
    reader_.join();
    close(socket_);
    close(wakeFd_);
}

// Adds one to the eventfd's counter, which stays readable until the reader takes it; a wake-up
// sent while the reader is busy is therefore not lost.
void SocketCanTransport::wakeReader()
{
    const std::uint64_t one = 1;
    while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool SocketCanTransport::wokenToStop()
{
    // One read returns the whole count and resets it to 0, so three wake-ups from transmits cost
    // one read. A stop merged among them still shows, because the answer comes from stopping_ and
    // not from the count.
    std::uint64_t count = 0;
    while (read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    return stopping_;
}

void SocketCanTransport::say(const std::string& line) const
{
    LibraryLines::say("socketcan: " + channelName_ + " interface " + interface_ + " " + line);
}

bool SocketCanTransport::setBitRate(std::uint32_t bitsPerSecond)
{
    if (!hasBitRate(interface_))
        return true;  // vcan: no bit rate to set
    const std::string rate = std::to_string(bitsPerSecond);
    const unsigned index = if_nametoindex(interface_.c_str());
    const std::string command = "ip link set " + interface_ + " down && ip link set " + interface_ + " up type can bitrate "
        + rate + " berr-reporting on";
    // Checked before anything is touched, so that a caller without the right does not disturb a
    // running interface.
    if (!hasNetAdmin()) {
        say("needs CAP_NET_ADMIN to set the bit rate; run instead: " + command);
        return false;
    }
    if (const int error = Rtnetlink::setUp(index, false); error != 0) {
        // Still possible after the check above: the capability may be held in a user namespace
        // that does not own the interface.
        say(error == EPERM ? "needs CAP_NET_ADMIN to set the bit rate; run instead: " + command
                           : "could not be stopped to set the bit rate (" + std::string(std::strerror(error)) + ")");
        return false;
    }
    const int rateError = Rtnetlink::setCanBitRate(index, bitsPerSecond);
    if (rateError == 0) {
        // Bus errors give the error code something to read; a driver without them still works.
        Rtnetlink::setCanControlMode(index, CAN_CTRLMODE_BERR_REPORTING, CAN_CTRLMODE_BERR_REPORTING);
    }
    // Started again even when the rate was refused, or the failed attempt would leave the
    // interface down.
    const int startError = Rtnetlink::setUp(index, true);
    if (rateError != 0) {
        say("refuses " + rate + " bit/s (its driver cannot time it: " + std::strerror(rateError)
            + "); the rate stays as it was");
    }
    if (startError != 0) {
        say("did not come up again (" + std::string(std::strerror(startError)) + "); bring it up: ip link set " + interface_
            + " up");
    }
    return rateError == 0 && startError == 0;
}

// Queued means only that the kernel took the frame; the listener's transmitted call follows when
// the reader sees the echo. On any other status the pending entry is gone again, so no
// confirmation comes for that token.
Transport::TransmitStatus SocketCanTransport::transmit(TransmitToken token, const CanFrame& frame)
{
    const can_frame out = toSocketFrame(frame);
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(Pending{token, out});  // before the write: the echo may come at once
    }
    ssize_t written = 0;
    do {
        written = write(socket_, &out, sizeof out);
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(sizeof out)) {
        // The pending entry is stored before this flag is read, while the reader sets the flag
        // before it looks for pending entries. So at least one side notices the other: the reader
        // skips its pause, or it is woken here. Swapping either order could hold an echo back for
        // the full pause.
        if (readerPausing_)
            wakeReader();  // so that the echo is not held back by the pause
        return TransmitStatus::Queued;
    }
    // Saved at once, before other calls can change errno. A short write sets no errno and counts
    // as EIO.
    const int error = written < 0 ? errno : EIO;
    {
        std::lock_guard lock(mutex_);
        // Removed by token, not by content, since an older frame with the same content may still
        // await its echo. If abortTransmit emptied the list meanwhile, this finds nothing.
        std::erase_if(pending_, [token](const Pending& p) { return p.token == token; });
    }
    switch (error) {
    // ENOBUFS is a full interface queue, EAGAIN a full send buffer of this non-blocking socket.
    // Both pass as the bus drains, so no line is said.
    case ENOBUFS:
    case EAGAIN:
        return TransmitStatus::QueueFull;
    case ENETDOWN:
        say("is down; bring it up: " + upCommand(interface_));
        return TransmitStatus::Failed;
    default:
        say(std::string("cannot send: ") + std::strerror(error));
        return TransmitStatus::Failed;
    }
}

void SocketCanTransport::abortTransmit()
{
    std::lock_guard lock(mutex_);
    pending_.clear();
}

std::optional<TransmitToken> SocketCanTransport::takePending(const can_frame& echo)
{
    std::lock_guard lock(mutex_);
    // Entries are in order of transmission, so the first match is the oldest. With A (token 1), B
    // (2) and A (3) pending, an echo of B takes 2 even if it comes first, and the echoes of A take
    // 1, then 3.
    const auto match = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return sameContent(p.frame, echo); });
    if (match == pending_.end())
        return std::nullopt;
    const TransmitToken token = match->token;
    pending_.erase(match);
    return token;
}

bool SocketCanTransport::echoAwaited()
{
    std::lock_guard lock(mutex_);
    return !pending_.empty();
}

void SocketCanTransport::run()
{
    // Room for exactly the two control messages that open enables, with headers and padding.
    // Enabling another needs more here, or the kernel truncates them.
    constexpr std::size_t kControlBytes = CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(std::uint32_t));
    std::array<can_frame, kReadBatch> frames{};
    std::array<iovec, kReadBatch> vectors{};
    std::array<mmsghdr, kReadBatch> messages{};
    std::vector<std::array<char, kControlBytes>> controls(kReadBatch);
    // The socket's count is a running total, so the last value seen must survive from batch to
    // batch.
    std::uint32_t lastDropCount = 0;
    // Reads what the socket holds, a batch at a time, oldest first; false when it held nothing.
    const auto readAll = [&] {
        bool any = false;
        for (;;) {
            // Everything is set up anew for each call, because the kernel overwrites the control
            // length and the flags with its results.
            for (std::size_t i = 0; i < kReadBatch; ++i) {
                vectors[i] = iovec{&frames[i], sizeof frames[i]};
                messages[i] = mmsghdr{};
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
                messages[i].msg_hdr.msg_control = controls[i].data();
                messages[i].msg_hdr.msg_controllen = kControlBytes;
            }
            // A pending socket error (ENETDOWN while the interface restarts) is returned and cleared here.
            const int count = recvmmsg(socket_, messages.data(), kReadBatch, MSG_DONTWAIT, nullptr);
            if (count <= 0)
                return any;
            any = true;
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
                take(frames[i], messages[i], lastDropCount);
            deliverReceived();
            // A batch that is not full has emptied the socket, which saves a further call: 300
            // waiting frames are read as 256 and 44.
            if (static_cast<std::size_t>(count) < kReadBatch)
                return any;
        }
    };

    for (;;) {
        std::array<pollfd, 2> fds{pollfd{socket_, POLLIN, 0}, pollfd{wakeFd_, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if ((fds[1].revents & POLLIN) != 0 && wokenToStop())
            return;
        // Any event leads to a read, not only POLLIN: poll also reports POLLERR unasked, and the
        // read clears the error behind it.
        if (fds[0].revents == 0)
            continue;
        // While frames keep coming, the pause replaces the wait in poll. An echo is not held back:
        // the next frame of ours waits for its mailbox, so a frame sent meanwhile ends the pause.
        while (readAll()) {
            readerPausing_ = true;
            if (echoAwaited()) {
                readerPausing_ = false;
                // Back to poll, which returns as soon as the echo arrives.
                break;
            }
            // Only the eventfd is watched, so arriving frames do not end the pause; a transmit,
            // the destructor or the timeout does.
            pollfd wake{wakeFd_, POLLIN, 0};
            const bool woken = ppoll(&wake, 1, &kGatherPause, nullptr) > 0;
            readerPausing_ = false;
            if (woken && wokenToStop())
                return;
        }
    }
}

// Called at the end of each batch and before anything that must not overtake the run. An empty run
// makes no call to the listener.
void SocketCanTransport::deliverReceived()
{
    if (!received_.empty())
        listener_.framesReceived(received_);
    received_.clear();
}

void SocketCanTransport::take(const can_frame& frame, mmsghdr& message, std::uint32_t& lastDropCount)
{
    msghdr& header = message.msg_hdr;
    if (message.msg_len != sizeof(can_frame))
        return;  // CAN FD frames are not for this adapter
    std::int64_t receivedAt = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET)
            continue;
        if (c->cmsg_type == SO_TIMESTAMPNS) {
            timespec stamp{};
            // Copied out because control data is not guaranteed to be aligned for the type.
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            receivedAt = nanoseconds(stamp);
        } else if (c->cmsg_type == SO_RXQ_OVFL) {
            std::uint32_t drops = 0;
            std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
            // Dropped before this frame was queued: said before it is delivered.
            if (drops != lastDropCount) {
                deliverReceived();
                // The listener gets the increase, not the total: from 5 to 8 is 3 lost frames, and
                // from 4294967295 to 2 is also 3.
                listener_.framesLost(std::uint32_t(drops - lastDropCount));  // wraps at 2^32
                lastDropCount = drops;
            }
        }
    }
    // MSG_CONFIRM marks frames sent through this very socket. Frames that other programs on this
    // machine send on the interface come without it and count as received.
    if ((frame.can_id & CAN_ERR_FLAG) == 0 && (header.msg_flags & MSG_CONFIRM) == 0) {
        CanFrame in;
        in.extended = (frame.can_id & CAN_EFF_FLAG) != 0;
        in.remote = (frame.can_id & CAN_RTR_FLAG) != 0;
        // The mask strips the flag bits: 0x80000123 becomes the extended identifier 0x123.
        in.id = frame.can_id & (in.extended ? CAN_EFF_MASK : CAN_SFF_MASK);
        in.dlc = std::min<std::uint8_t>(frame.len, CAN_MAX_DLEN);
        std::memcpy(in.data.data(), frame.data, in.data.size());
        in.receivedAtNs = receivedAt;
        received_.push_back(in);
        return;
    }
    // The frames before this echo or error go out first, so that the listener sees events in the
    // order the socket queued them.
    deliverReceived();
    handle(frame, static_cast<unsigned>(header.msg_flags));
}

void SocketCanTransport::handle(const can_frame& frame, unsigned messageFlags)
{
    // Tested first, so that an error frame is never compared with the pending frames.
    if ((frame.can_id & CAN_ERR_FLAG) != 0) {
        std::array<std::uint8_t, 8> data{};
        std::memcpy(data.data(), frame.data, data.size());
        ReportErrorFrame(listener_, frame.can_id, data);
        return;
    }
    if ((messageFlags & MSG_CONFIRM) != 0) {
        // An echo without a pending entry, as after abortTransmit, is dropped silently.
        if (const auto token = takePending(frame))
            listener_.transmitted(*token);
    }
}
