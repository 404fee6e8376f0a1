/*
 * Asks the kernel over a short-lived rtnetlink socket what kind of link an interface index names.
 * One request goes out and one reply is read, then the kind is dug out of attributes nested two
 * levels deep. No value means the query failed; an empty string means the link was found but names
 * no kind.
 */
#include "adapterlib/socketcan/LinkKind.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

// The attribute of `type` among those in [begin, begin + length), or nullptr.
const rtattr* findAttribute(const rtattr* attribute, int length, unsigned short type)
{
    // RTA_NEXT also lowers `length` by the aligned size of the attribute it skips, so RTA_OK stops
    // at the end of the range.
    for (; RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == type)
            return attribute;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> LinkKind(unsigned interfaceIndex)
{
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.info);
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.info.ifi_family = AF_UNSPEC;
    request.info.ifi_index = static_cast<int>(interfaceIndex);

    std::optional<std::string> kind;
    alignas(nlmsghdr) std::array<char, 16384> reply{};
    if (send(fd, &request, request.header.nlmsg_len, 0) >= 0) {
        const ssize_t received = recv(fd, reply.data(), reply.size(), 0);
        const auto* header = reinterpret_cast<const nlmsghdr*>(reply.data());
        // A refused request, such as an unknown index, comes back as NLMSG_ERROR and leaves `kind`
        // without a value.
        if (received > 0 && NLMSG_OK(header, static_cast<unsigned>(received)) && header->nlmsg_type == RTM_NEWLINK) {
            const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
            // Header and ifinfomsg take 16 bytes each, so a 1000-byte message leaves 968 bytes of
            // attributes.
            const int length = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *info));
            kind = std::string();
            if (const rtattr* linkInfo = findAttribute(IFLA_RTA(info), length, IFLA_LINKINFO)) {
                const rtattr* kindAttribute = findAttribute(static_cast<const rtattr*>(RTA_DATA(linkInfo)),
                                                            static_cast<int>(RTA_PAYLOAD(linkInfo)), IFLA_INFO_KIND);
                if (kindAttribute != nullptr) {
                    const char* text = static_cast<const char*>(RTA_DATA(kindAttribute));
                    // The payload length bounds the scan and a terminating NUL is dropped: "vcan"
                    // sent as 5 bytes gives 4 characters.
                    kind = std::string(text, strnlen(text, RTA_PAYLOAD(kindAttribute)));
                }
            }
        }
    }
    close(fd);
    return kind;
}
