#pragma once
// Output that fails in the middle, as a full disk does: for the cases where a writer must leave
// nothing half-written behind.
//
// - ScopedFailingWrites: every write through the file-output unit (WriteAll, WriteAllAt, so the
//   atomic file, the ZIP writer, ...) fails with ENOSPC once a budget of bytes is used up; it can
//   also make each write stop short, to show that short writes are carried on.
// - FailingSink: a byte sink (a TDbSink, say) that takes a budget of bytes and then throws.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "platform/FileOutput.h"

namespace testsupport {

class ScopedFailingWrites {
public:
    // `budget` bytes are written; the write that would go beyond fails with ENOSPC (what fits of
    // it is written first, as a filling disk does). `maxWrite` > 0: no write takes more than that.
    explicit ScopedFailingWrites(std::uint64_t budget, std::size_t maxWrite = 0) {
        State() = {budget, maxWrite, 0, 0};
        previous_ = SetWriteCall(&Write);
    }
    ~ScopedFailingWrites() { SetWriteCall(previous_); }
    ScopedFailingWrites(const ScopedFailingWrites&) = delete;
    ScopedFailingWrites& operator=(const ScopedFailingWrites&) = delete;

    // Bytes that reached a file, and calls that came to the system.
    static std::uint64_t Written() { return State().written; }
    static std::uint64_t Calls() { return State().calls; }

private:
    struct TState {
        std::uint64_t budget;
        std::size_t maxWrite;
        std::uint64_t written;
        std::uint64_t calls;
    };
    static TState& State() {
        static TState state{};
        return state;
    }
    static ssize_t Write(int fd, const void* data, std::size_t size, std::int64_t offset) {
        TState& s = State();
        ++s.calls;
        const std::uint64_t left = s.budget - s.written;
        if (left == 0) {
            errno = ENOSPC;
            return -1;
        }
        std::size_t n = size;
        if (s.maxWrite > 0 && n > s.maxWrite) n = s.maxWrite;
        if (n > left) n = static_cast<std::size_t>(left);
        const ssize_t done = offset < 0 ? ::write(fd, data, n) : ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (done > 0) s.written += static_cast<std::uint64_t>(done);
        return done;
    }
    TWriteCall previous_ = nullptr;
};

// Takes `budget` bytes (kept in Received()), then throws "no space left on device". Copies share
// one state, so it can be handed on by value as a std::function.
class FailingSink {
public:
    explicit FailingSink(std::size_t budget = std::numeric_limits<std::size_t>::max())
        : state_(std::make_shared<TState>()) {
        state_->budget = budget;
    }
    void operator()(const char* data, std::size_t size) const {
        if (size > state_->budget - state_->received.size()) {
            state_->received.append(data, state_->budget - state_->received.size());
            throw std::runtime_error("no space left on device");
        }
        state_->received.append(data, size);
    }
    const std::string& Received() const { return state_->received; }

private:
    struct TState {
        std::size_t budget = 0;
        std::string received;
    };
    std::shared_ptr<TState> state_;
};

}  // namespace testsupport
