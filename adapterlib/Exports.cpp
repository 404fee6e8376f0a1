// The library's exported C functions: argument checks and record conversion, then the device.
// Every function returns 1 on success and 0 on a refused call; see README.md for each result.
#include "adapter/QDM2600_BEX_CAN.h"
#include "adapterlib/device/AdapterDevice.h"

namespace {

AdapterDevice& device() { return AdapterDevice::instance(); }

// Only for yes/no device calls; sending has more than two results and doesn't go through here.
int result(bool done) { return done ? 1 : 0; }

// The two one-byte reads end here. A null pointer or an empty optional gives 0 and leaves *out
// untouched; the device has been asked by then, since its value arrives as an argument.
int fill(std::uint8_t* out, std::optional<std::uint8_t> value)
{
    if (out == nullptr || !value)
        return 0;
    *out = *value;
    return 1;
}

} // namespace

QDM2600_BEX_CAN_API int CAN_Get_DLL_Version(int* major, int* minor)
{
    // Both pointers are tested before either write, so a refused call never fills in just one
    // number.
    if (major == nullptr || minor == nullptr)
        return 0;
    *major = QDM2600_BEX_CAN_VERSION_MAJOR;
    *minor = QDM2600_BEX_CAN_VERSION_MINOR;
    return 1;
}

QDM2600_BEX_CAN_API int CAN_Connect(int channel) { return result(device().connect(channel)); }

QDM2600_BEX_CAN_API int CAN_Disconnect(void)
{
    // Reports success also when no connection was open.
    device().disconnect();
    return 1;
}

QDM2600_BEX_CAN_API int CAN_ReadFWVersion(uint8_t* version)
{
    return fill(version, device().firmwareVersion());
}

QDM2600_BEX_CAN_API int CAN_Receive_Block(CAN_Message* message)
{
    CanFrame frame;
    // The null test comes first, so a call with nowhere to put a frame neither waits nor takes one
    // off the FIFO.
    if (message == nullptr || !device().receive(frame))
        return 0;
    frame.toMessage(*message);
    return 1;
}

QDM2600_BEX_CAN_API int CAN_SetCANSendMessage(const CAN_Message* message)
{
    // A null pointer and a record fromMessage() turns down both end as nullopt, and so as 0.
    const auto frame = message != nullptr ? CanFrame::fromMessage(*message) : std::nullopt;
    if (!frame)
        return 0;
    // SendResult's enumerators are the C result values 0 to 3, so renumbering them would change
    // the interface.
    return static_cast<int>(device().send(*frame));
}

QDM2600_BEX_CAN_API int CAN_SetCANSpeed(unsigned int code) { return result(device().setBitRate(code)); }

QDM2600_BEX_CAN_API int CAN_SetCANFilter(const CAN_Filter* filter)
{
    return filter != nullptr ? result(device().setFilter(*filter)) : 0;
}

QDM2600_BEX_CAN_API int CAN_SetCANStopTransmit(void) { return result(device().stopTransmit()); }

QDM2600_BEX_CAN_API int CAN_SetCANClearReceiveFIFO(void) { return result(device().clearReceiveFifo()); }

QDM2600_BEX_CAN_API int CAN_GetCANErrorCode(uint8_t* code)
{
    return fill(code, device().errorCode());
}
