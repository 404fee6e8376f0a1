#include "adapterlib/socketcan/Rtnetlink.h"

#include <linux/can/netlink.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// Long enough for any kernel, short enough that a call never hangs on a lost answer.
constexpr timeval kAnswerWait{2, 0};

// One RTM_*LINK message about an interface, built in place: header, ifinfomsg, attributes.
class LinkMessage {
public:
    LinkMessage(unsigned short type, unsigned short flags, unsigned interfaceIndex)
    {
        header().nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
        header().nlmsg_type = type;
        header().nlmsg_flags = static_cast<unsigned short>(NLM_F_REQUEST | flags);
        info().ifi_family = AF_UNSPEC;
        info().ifi_index = static_cast<int>(interfaceIndex);
    }
    nlmsghdr& header() { return *reinterpret_cast<nlmsghdr*>(buffer_.data()); }
    ifinfomsg& info() { return *static_cast<ifinfomsg*>(NLMSG_DATA(&header())); }

    // Appends an attribute; returns its offset, for closing a nest with end().
    std::size_t add(unsigned short type, const void* data, std::size_t size)
    {
        const std::size_t at = NLMSG_ALIGN(header().nlmsg_len);
        auto* attribute = reinterpret_cast<rtattr*>(buffer_.data() + at);
        attribute->rta_type = type;
        attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        if (size != 0)
            std::memcpy(RTA_DATA(attribute), data, size);
        header().nlmsg_len = static_cast<std::uint32_t>(at + RTA_ALIGN(attribute->rta_len));
        return at;
    }
    // A nest holds the attributes added after it until end().
    std::size_t begin(unsigned short type) { return add(type, nullptr, 0); }
    void end(std::size_t nest)
    {
        reinterpret_cast<rtattr*>(buffer_.data() + nest)->rta_len = static_cast<unsigned short>(header().nlmsg_len - nest);
    }

private:
    alignas(nlmsghdr) std::array<char, 512> buffer_{};
};

// The attribute of `type` among those in [attribute, attribute + length), or nullptr.
const rtattr* findAttribute(const rtattr* attribute, int length, unsigned short type)
{
    for (; RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == type)
            return attribute;
    }
    return nullptr;
}

// Sends the message and hands each message of the answer to `answer` until it returns true
// (done). Returns 0, or the errno of the socket or of an NLMSG_ERROR answer.
int exchange(LinkMessage& message, const std::function<bool(const nlmsghdr&)>& answer)
{
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return errno;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kAnswerWait, sizeof kAnswerWait);
    const std::uint32_t sequence = 1;
    message.header().nlmsg_seq = sequence;
    int result = 0;
    if (send(fd, &message.header(), message.header().nlmsg_len, 0) < 0)
        result = errno;
    alignas(nlmsghdr) std::array<char, 16384> reply{};
    for (bool done = result != 0; !done;) {
        const ssize_t received = recv(fd, reply.data(), reply.size(), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            result = errno == EAGAIN ? ETIMEDOUT : errno;
            break;
        }
        auto length = static_cast<unsigned>(received);
        if (length == 0) {
            result = EPROTO;
            break;
        }
        for (auto* header = reinterpret_cast<const nlmsghdr*>(reply.data()); !done && NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != sequence)
                continue;  // not ours
            if (header->nlmsg_type == NLMSG_ERROR) {
                if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
                    result = EPROTO;
                } else {
                    // 0 is the acknowledgement; otherwise a negative errno.
                    result = -static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
                }
                done = true;
            } else {
                done = answer(*header);
            }
        }
    }
    close(fd);
    return result;
}

// A change: asks for the acknowledgement and waits for it.
int change(LinkMessage& message)
{
    message.header().nlmsg_flags |= NLM_F_ACK;
    return exchange(message, [](const nlmsghdr&) { return false; });
}

// RTM_NEWLINK for a CAN interface with one attribute inside IFLA_INFO_DATA, as
// `ip link set IF type can ...` sends it.
int changeCan(unsigned interfaceIndex, unsigned short type, const void* data, std::size_t size)
{
    LinkMessage message(RTM_NEWLINK, 0, interfaceIndex);
    const std::size_t linkInfo = message.begin(IFLA_LINKINFO);
    static constexpr char kKind[] = "can";
    message.add(IFLA_INFO_KIND, kKind, std::strlen(kKind));
    const std::size_t infoData = message.begin(IFLA_INFO_DATA);
    message.add(type, data, size);
    message.end(infoData);
    message.end(linkInfo);
    return change(message);
}

} // namespace

namespace Rtnetlink {

std::optional<std::string> linkKind(unsigned interfaceIndex)
{
    LinkMessage request(RTM_GETLINK, 0, interfaceIndex);
    std::optional<std::string> kind;
    const int result = exchange(request, [&kind](const nlmsghdr& header) {
        if (header.nlmsg_type != RTM_NEWLINK)
            return false;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
        const int length = static_cast<int>(header.nlmsg_len - NLMSG_LENGTH(sizeof *info));
        kind = std::string();
        if (const rtattr* linkInfo = findAttribute(IFLA_RTA(info), length, IFLA_LINKINFO)) {
            const rtattr* kindAttribute = findAttribute(static_cast<const rtattr*>(RTA_DATA(linkInfo)),
                                                        static_cast<int>(RTA_PAYLOAD(linkInfo)), IFLA_INFO_KIND);
            if (kindAttribute != nullptr) {
                const char* text = static_cast<const char*>(RTA_DATA(kindAttribute));
                kind = std::string(text, strnlen(text, RTA_PAYLOAD(kindAttribute)));
            }
        }
        return true;
    });
    return result == 0 ? kind : std::nullopt;
}

int setUp(unsigned interfaceIndex, bool up)
{
    LinkMessage message(RTM_NEWLINK, 0, interfaceIndex);
    message.info().ifi_change = IFF_UP;  // only this flag; 0 would mean every flag
    message.info().ifi_flags = up ? unsigned{IFF_UP} : 0u;
    return change(message);
}

int setCanBitRate(unsigned interfaceIndex, std::uint32_t bitsPerSecond)
{
    can_bittiming timing{};
    timing.bitrate = bitsPerSecond;
    return changeCan(interfaceIndex, IFLA_CAN_BITTIMING, &timing, sizeof timing);
}

int setCanControlMode(unsigned interfaceIndex, std::uint32_t mask, std::uint32_t flags)
{
    const can_ctrlmode mode{mask, flags};
    return changeCan(interfaceIndex, IFLA_CAN_CTRLMODE, &mode, sizeof mode);
}

} // namespace Rtnetlink
