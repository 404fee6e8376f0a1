// Reads a fuzzer's input as a stream of small values; past the end every value is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return offset_ >= size_; }

    std::uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }

    std::uint16_t u16()
    {
        const std::uint8_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }

    std::uint32_t u32()
    {
        const std::uint32_t low = u16();
        return low | static_cast<std::uint32_t>(u16()) << 16;
    }

    // `count` bytes, zeros past the end.
    void bytes(void* out, std::size_t count)
    {
        auto* target = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < count; ++i)
            target[i] = byte();
    }

    // A string of up to `maximum` bytes, its length taken from the input first.
    std::string text(std::size_t maximum)
    {
        std::string result(byte() % (maximum + 1), '\0');
        bytes(result.data(), result.size());
        return result;
    }

    // The rest of the input.
    std::string rest()
    {
        std::string result(reinterpret_cast<const char*>(data_) + offset_, offset_ < size_ ? size_ - offset_ : 0);
        offset_ = size_;
        return result;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// Stops the run with the input that broke a rule, naming the rule; libFuzzer saves the input.
#define FUZZ_CHECK(condition)                                                                        \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);       \
            std::abort();                                                                            \
        }                                                                                            \
    } while (false)
