// The rtnetlink requests, on interfaces every Linux machine has (loopback) or cannot have (an
// index no interface holds): the kernel's own answers, acknowledgements and refusals, come back
// as results. Setting a CAN controller's rate for real is tested on SocketCAN in the VM.
#include "adapterlib/socketcan/Rtnetlink.h"
#include "tests/adapterlib/support/NetAdmin.h"
#include "tests/adapterlib/support/ParamName.h"

#include <gtest/gtest.h>
#include <linux/can/netlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

constexpr unsigned kNoSuchInterface = 0x7FFFFF00;

unsigned loopback() { return if_nametoindex("lo"); }

bool loopbackUp()
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP) != 0;
    close(fd);
    return up;
}

TEST(Rtnetlink, LinkKindOfLoopbackIsEmptyAndOfNoInterfaceNone)
{
    ASSERT_NE(loopback(), 0u);
    EXPECT_EQ(Rtnetlink::linkKind(loopback()), std::string());
    EXPECT_EQ(Rtnetlink::linkKind(kNoSuchInterface), std::nullopt);
}

// Each change the library makes, sent to an interface that takes it or cannot.
struct Change {
    const char* name;
    std::function<int(unsigned index)> send;
    int onLoopback;  // the kernel's answer with CAP_NET_ADMIN
};

class RtnetlinkChange : public ::testing::TestWithParam<Change> {};

TEST_P(RtnetlinkChange, NoSuchInterfaceIsNoDeviceOrWithoutPrivilegeNotPermitted)
{
    EXPECT_EQ(GetParam().send(kNoSuchInterface), NetAdmin::effective() ? ENODEV : EPERM);
}

TEST_P(RtnetlinkChange, OnLoopbackGivesTheKernelsAnswerAndLoopbackStaysUp)
{
    ASSERT_TRUE(loopbackUp());
    EXPECT_EQ(GetParam().send(loopback()), NetAdmin::effective() ? GetParam().onLoopback : EPERM);
    EXPECT_TRUE(loopbackUp());
}

TEST_P(RtnetlinkChange, WithoutCapNetAdminIsNotPermitted)
{
    if (!NetAdmin::effective())
        GTEST_SKIP() << "without CAP_NET_ADMIN already (the other tests check EPERM then)";
    WithoutNetAdmin unprivileged;
    ASSERT_TRUE(unprivileged.ok());
    EXPECT_EQ(GetParam().send(loopback()), EPERM);
    EXPECT_EQ(GetParam().send(kNoSuchInterface), EPERM);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtnetlinkChange,
    ::testing::Values(
        // Loopback is up already: acknowledged, nothing changes. (Never taken down here.)
        Change{"Up", [](unsigned index) { return Rtnetlink::setUp(index, true); }, 0},
        // CAN attributes on an interface of another kind are not supported.
        Change{"CanBitRate", [](unsigned index) { return Rtnetlink::setCanBitRate(index, 500000); }, EOPNOTSUPP},
        Change{"CanControlMode",
               [](unsigned index) {
                   return Rtnetlink::setCanControlMode(index, CAN_CTRLMODE_BERR_REPORTING, CAN_CTRLMODE_BERR_REPORTING);
               },
               EOPNOTSUPP}),
    ParamName());

} // namespace
