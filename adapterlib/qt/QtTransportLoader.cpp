/*
 * Turns a Qt option string into a connected transport without linking Qt. The options and the
 * channel's device are settled first, so a malformed value is refused before any library is
 * loaded. A single shared Module then walks the candidate paths, resolves both entry points and
 * caches them for later opens; a failed search caches nothing, so the next open searches again.
 */
#include "adapterlib/qt/QtTransportLoader.h"

#include "adapterlib/qt/QtBusOptions.h"
#include "adapterlib/qt/QtTransportModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <vector>

namespace {

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // The slash is kept so that a file name can be appended directly: "/opt/lib/a.so" gives
    // "/opt/lib/", a bare "a.so" gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the module may sit: next to the object holding this code (in a build tree), in its
// private folder beside it (installed: the module is no library others link), next to the program.
std::vector<std::string> moduleCandidates()
{
    std::vector<std::string> candidates;
    Dl_info info{};
    // Looking up this function's own address yields the file that holds this code, be it the
    // library or the program itself.
    if (dladdr(reinterpret_cast<void*>(&moduleCandidates), &info) != 0 && info.dli_fname != nullptr) {
        const std::string directory = directoryOf(info.dli_fname);
        if (!directory.empty()) {
            candidates.push_back(directory + QtTransportModule::kFileName);
            candidates.push_back(directory + QtTransportModule::kPrivateFolder + "/" + QtTransportModule::kFileName);
        }
    }
    std::array<char, 4096> program{};
    // readlink adds no terminating null, so its returned length bounds the string; on failure it
    // is -1 and this candidate is left out.
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size() - 1);
    if (length > 0) {
        const std::string candidate = directoryOf(std::string(program.data(), static_cast<std::size_t>(length))) + QtTransportModule::kFileName;
        // With the code linked into the program, both directories can be the same.
        if (candidates.empty() || candidates.front() != candidate)
            candidates.push_back(candidate);
    }
    candidates.emplace_back(QtTransportModule::kFileName);  // the loader's search path
    return candidates;
}

class Module {
public:
    static Module& instance()
    {
        static Module module;
        return module;
    }

    QtTransportModule::OpenFunction openFunction(std::string& why)
    {
        // Held for the whole search, so that concurrent first opens load the module once and share
        // the result.
        std::lock_guard lock(mutex_);
        if (open_ != nullptr)
            return open_;
        std::string failures;
        bool fileFound = false;
        for (const std::string& candidate : moduleCandidates()) {
            // The bare file name skips the access check, which would look in the working directory
            // rather than along dlopen's search path.
            const bool path = candidate.find('/') != std::string::npos;
            if (path && access(candidate.c_str(), F_OK) != 0)
                continue;
            fileFound = fileFound || path;
            // RTLD_NOW makes unresolved functions fail here, where another candidate can still be
            // tried, instead of at a later call.
            void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* error = dlerror();
                failures = error != nullptr ? error : candidate + ": cannot be loaded";
                continue;
            }
            auto* openSymbol = dlsym(handle, QtTransportModule::kOpenSymbol);
            auto* shutdownSymbol = dlsym(handle, QtTransportModule::kShutdownSymbol);
            if (openSymbol == nullptr || shutdownSymbol == nullptr) {
                failures = candidate + " is not the Qt transport module (entry points missing)";
                dlclose(handle);
                continue;
            }
            // The handle stays open from here on, because the cached pointers are valid only while
            // the module is mapped.
            open_ = reinterpret_cast<QtTransportModule::OpenFunction>(openSymbol);
            shutdown_ = reinterpret_cast<QtTransportModule::ShutdownFunction>(shutdownSymbol);
            return open_;
        }
        // Installed from packages, the module comes in a package of its own, so that the library needs no Qt.
        if (!fileFound)
            why = std::string("the Qt transport module ") + QtTransportModule::kFileName +
                  " is not installed (install the package " QDM2600_BEX_CAN_QT_PACKAGE ")";
        else
            why = "the Qt transport module could not be loaded: " + failures;
        return nullptr;
    }

    // At the library's unload or the process's exit: the bus thread must not outlive the code
    // that calls into the library's device.
    ~Module()
    {
        if (shutdown_ != nullptr)
            shutdown_();
    }

private:
    Module() = default;

    std::mutex mutex_;
    QtTransportModule::OpenFunction open_ = nullptr;
    QtTransportModule::ShutdownFunction shutdown_ = nullptr;
};

} // namespace

std::unique_ptr<Transport> QtTransportLoader::open(std::string_view value, int channelNumber, std::uint32_t bitRate,
                                                   TransportListener& listener, std::string& why)
{
    const auto parsed = QtBusOptions::parse(value);
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
        why = *reason;
        return nullptr;
    }
    const QtBusOptions& options = std::get<QtBusOptions>(parsed);
    const auto device = options.deviceFor(channelNumber);
    if (!device) {
        why = "no device named for CAN" + std::to_string(channelNumber) + " (use qt:" + options.plugin +
              ":<device for CAN1>,<device for CAN2>)";
        return nullptr;
    }
    const auto openFunction = Module::instance().openFunction(why);
    if (openFunction == nullptr)
        return nullptr;
    // Takes ownership of the module's raw pointer; a null result becomes an empty pointer, with
    // the reason already written through why.
    return std::unique_ptr<Transport>(openFunction(options.plugin.c_str(), device->c_str(), channelNumber, bitRate, &listener, &why));
}
