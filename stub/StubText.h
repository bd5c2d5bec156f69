#pragma once
// A fixed-capacity text for paths and short messages. The stub avoids std::string so that the
// statically linked program stays small; an overflow is remembered instead of truncating silently.

#include <cstddef>
#include <cstring>

class TStubText {
public:
    static constexpr size_t kCapacity = 4096;

    TStubText() = default;
    explicit TStubText(const char* text) { Append(text); }

    TStubText& Append(const char* text, size_t length) {
        if (length > kCapacity - length_) {
            overflow_ = true;
            return *this;
        }
        memcpy(data_ + length_, text, length);
        length_ += length;
        data_[length_] = '\0';
        return *this;
    }
    TStubText& Append(const char* text) { return Append(text, strlen(text)); }
    TStubText& Append(const TStubText& other) { return Append(other.data_, other.length_); }
    TStubText& Append(char c) { return Append(&c, 1); }

    // Appends a non-negative number in decimal.
    TStubText& AppendNumber(unsigned long value) {
        char digits[24];
        size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) Append(digits[--n]);
        return *this;
    }

    void Clear() {
        length_ = 0;
        data_[0] = '\0';
        overflow_ = false;
    }
    void Truncate(size_t length) {
        if (length < length_) {
            length_ = length;
            data_[length_] = '\0';
        }
    }

    const char* c_str() const { return data_; }
    size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    // True when some text did not fit; the content is then incomplete and must not be used.
    bool Overflowed() const { return overflow_; }
    char operator[](size_t i) const { return data_[i]; }

private:
    char data_[kCapacity + 1] = {};
    size_t length_ = 0;
    bool overflow_ = false;
};
