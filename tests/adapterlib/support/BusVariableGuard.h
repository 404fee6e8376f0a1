// Sets QDM2600_BEX_CAN_BUS, or unsets it, for as long as it lives, and puts back what was there
// before (a value, or none) when it goes, or at restore(). A fixture holds one as a member and
// sets it per test; the process environment is shared, so tests must not leave it changed.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class BusVariableGuard {
public:
    static constexpr const char* kName = "QDM2600_BEX_CAN_BUS";

    // Remembers the present value and changes nothing yet.
    BusVariableGuard() : saved_(current()) {}
    explicit BusVariableGuard(const std::string& value) : BusVariableGuard() { set(value); }
    ~BusVariableGuard() { restore(); }
    BusVariableGuard(const BusVariableGuard&) = delete;
    BusVariableGuard& operator=(const BusVariableGuard&) = delete;

    void set(const std::string& value) { put(value.c_str()); }
    void unset() { put(nullptr); }
    // Puts back the value from before; later set() calls are undone again at the end.
    void restore() { put(saved_ ? saved_->c_str() : nullptr); }

    static std::optional<std::string> current()
    {
        const char* value = std::getenv(kName);
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    }

private:
    // nullptr unsets. Windows knows no empty value: there an empty one unsets too (both mean "sim").
    static void put(const char* value)
    {
#ifdef _WIN32
        _putenv_s(kName, value != nullptr ? value : "");
#else
        if (value != nullptr)
            setenv(kName, value, 1);
        else
            unsetenv(kName);
#endif
    }

    std::optional<std::string> saved_;
};
