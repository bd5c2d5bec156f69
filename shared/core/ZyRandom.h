#pragma once
// Where random numbers come from. The real source is the cryptographic generator of OpenSSL
// (RAND_bytes); tests install a source of their own to get a known sequence.

#include <cstddef>
#include <cstdint>

class IRandomSource {
public:
    virtual ~IRandomSource() = default;
    // Fills the buffer; throws std::runtime_error when the generator fails.
    virtual void Fill(std::uint8_t* buffer, std::size_t count) = 0;
};

// OpenSSL's cryptographic generator.
class TCryptoRandomSource : public IRandomSource {
public:
    void Fill(std::uint8_t* buffer, std::size_t count) override;
};

// The process-wide source; SetRandomSource(nullptr) restores the cryptographic one. Not owned.
void SetRandomSource(IRandomSource* source);
IRandomSource& RandomSource();

// A uniformly drawn number 0 .. bound-1 (0 for bound 0), without modulo bias.
std::uint32_t RandomBelow(std::uint32_t bound);
