/*
 * Handles bus options for the Qt transport: check only parses the text and returns the refusal or
 * an empty string, while open passes it on to the loader.
 */
#include "adapterlib/qt/QtEntry.h"

#include "adapter/PrintableText.h"
#include "adapterlib/qt/QtBusOptions.h"
#include "adapterlib/qt/QtTransportLoader.h"

std::string qt_transport::check(std::string_view options)
{
    const auto parsed = QtBusOptions::parse(options);
    const auto* why = std::get_if<std::string>(&parsed);
    return why != nullptr ? *why : std::string();
}

// Qt SerialBus devices, through the Qt transport module.
std::unique_ptr<Transport> qt_transport::open(std::string_view options, const TransportRequest& request, std::string& why)
{
    auto transport = QtTransportLoader::open(options, request.channelNumber, request.bitRate, request.listener, why);
    // The loader's reason leaves out the variable, so the escaped setting is put in front.
    if (!transport)
        why = std::string(TransportSelection::kVariable) + "=\"" + printableText("qt:" + std::string(options)) + "\": " + why;
    return transport;
}
