// CAP_NET_ADMIN of the calling thread: whether it is in the effective set, and taking it out
// for a while.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

namespace NetAdmin {

using CapabilityData = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

inline bool read(__user_cap_header_struct& header, CapabilityData& data)
{
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data.data()) == 0;
}

inline constexpr unsigned kBit = 1u << (CAP_NET_ADMIN % 32);
inline constexpr unsigned kWord = CAP_NET_ADMIN / 32;

inline bool effective()
{
    __user_cap_header_struct header{};
    CapabilityData data{};
    return read(header, data) && (data[kWord].effective & kBit) != 0;
}

} // namespace NetAdmin

// Drops CAP_NET_ADMIN from this thread's effective set while it lives (the permitted set keeps
// it, so it comes back).
class WithoutNetAdmin {
public:
    WithoutNetAdmin() { ok_ = change(false); }
    ~WithoutNetAdmin() { change(true); }
    WithoutNetAdmin(const WithoutNetAdmin&) = delete;
    WithoutNetAdmin& operator=(const WithoutNetAdmin&) = delete;
    bool ok() const { return ok_; }

private:
    static bool change(bool on)
    {
        __user_cap_header_struct header{};
        NetAdmin::CapabilityData data{};
        if (!NetAdmin::read(header, data))
            return false;
        auto& effective = data[NetAdmin::kWord].effective;
        effective = on ? (effective | NetAdmin::kBit) : (effective & ~NetAdmin::kBit);
        return syscall(SYS_capset, &header, data.data()) == 0;
    }
    bool ok_ = false;
};
