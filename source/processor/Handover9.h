#pragma once

// A value handed to the audio thread whole: any number of writers off the
// audio thread post complete values, the audio thread takes the newest one at
// the start of a block. Three slots: the writers fill the back slot and swap
// it with the middle one; the audio thread swaps its front slot with the
// middle one when that holds a value it has not taken. Neither side ever
// touches the slot the other is using, and the audio thread neither waits,
// locks nor allocates. The writers are serialised by a mutex among themselves.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

template <typename T>
class Handover9
{
public:
    // Writers (any thread but the audio thread): publishes value, replacing a
    // value posted before that the audio thread has not taken yet.
    void post (const T& value)
    {
        const std::lock_guard<std::mutex> lock (writers);
        slots[(size_t) back] = value;
        lastPosted = value;
        const uint32_t old = middle.exchange ((uint32_t) back | kFresh, std::memory_order_acq_rel);
        back = (int) (old & kIndexMask);
    }

    // The audio thread: copies the newest posted value into out and returns
    // true, or returns false when nothing was posted since the last take.
    bool take (T& out)
    {
        if ((middle.load (std::memory_order_relaxed) & kFresh) == 0)
            return false;
        const uint32_t old = middle.exchange ((uint32_t) front, std::memory_order_acq_rel);
        front = (int) (old & kIndexMask);
        out = slots[(size_t) front];
        return true;
    }

    // Writers' side: the value posted last, when the audio thread has not
    // taken it yet.
    bool pending (T& out) const
    {
        const std::lock_guard<std::mutex> lock (writers);
        if ((middle.load (std::memory_order_acquire) & kFresh) == 0)
            return false;
        out = lastPosted;
        return true;
    }

    // Any thread: true while a posted value waits for the audio thread.
    bool isPending() const { return (middle.load (std::memory_order_acquire) & kFresh) != 0; }

private:
    static constexpr uint32_t kIndexMask = 3;
    static constexpr uint32_t kFresh = 4; // the middle slot holds a value not taken yet

    std::array<T, 3> slots {};
    std::atomic<uint32_t> middle { 1 }; // index of the middle slot, with kFresh
    int front = 0;                      // the audio thread's slot
    int back = 2;                       // the writers' slot, under writers
    T lastPosted {};                    // under writers
    mutable std::mutex writers;
};
