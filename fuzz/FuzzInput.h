// Carves typed values out of a fuzzer's input, front to back; past the end
// every value is 0 and every run empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vqfuzz {

class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    std::size_t Left() const { return size_ - at_; }

    template <class T>
    T Take() {
        T value{};
        const std::size_t n = sizeof(T) < Left() ? sizeof(T) : Left();
        std::memcpy(&value, data_ + at_, n);
        at_ += n;
        return value;
    }
    std::vector<std::uint8_t> Bytes(std::size_t n) {
        if (n > Left()) n = Left();
        std::vector<std::uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    std::vector<std::uint8_t> Rest() { return Bytes(Left()); }
    std::string Text(std::size_t n) {
        const auto b = Bytes(n);
        return {b.begin(), b.end()};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Stops the run with a report the fuzzer shows: a promise of the reader broken.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    __builtin_trap();
}

}  // namespace vqfuzz
