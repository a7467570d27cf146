// Failure injection: the layer's calls that can fail on Windows (allocations,
// locks, file writes, ...) ask a FaultPoint before they do the work, so a test
// can make exactly the n-th call fail and walk the caller's cleanup path.
//
//     win::memory_faults().global_alloc.fail_nth(3);  // the 3rd GlobalAlloc from now
//
// Every FaultPoint of the layer is cleared by reset_layer().
#pragma once

#include <cstdint>

namespace win {

class FaultPoint {
public:
    // Calls number n .. n+times-1, counted from now (1 = the next call), fail.
    void fail_nth(std::uint32_t n, std::uint32_t times = 1) {
        calls_ = 0;
        first_ = n;
        last_ = n == 0 ? 0 : n + times - 1;
        always_ = false;
    }
    // Every call fails until clear().
    void fail_always() {
        clear();
        always_ = true;
    }
    void clear() { *this = FaultPoint{}; }

    // Called by the layer once per call: true means "fail this one".
    bool hit() {
        ++calls_;
        const bool fail = always_ || (first_ != 0 && calls_ >= first_ && calls_ <= last_);
        if (fail) ++failures_;
        return fail;
    }

    bool armed() const { return always_ || (first_ != 0 && calls_ < last_); }
    // Calls seen since the point was last armed or cleared.
    std::uint32_t calls() const { return calls_; }
    // Failures injected since then.
    std::uint32_t failures() const { return failures_; }

private:
    std::uint32_t calls_ = 0;
    std::uint32_t first_ = 0;
    std::uint32_t last_ = 0;
    std::uint32_t failures_ = 0;
    bool always_ = false;
};

}  // namespace win
