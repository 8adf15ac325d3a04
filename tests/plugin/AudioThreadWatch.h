#pragma once

// Counts what a watched thread does that an audio callback must never do:
// heap allocations and frees (operator new/delete, and malloc and friends
// where no sanitizer owns them) and mutex acquisitions (pthread_mutex_lock,
// which every std::mutex and juce::CriticalSection goes through). The
// replacements live in AudioThreadWatch.cpp and serve the whole test binary;
// only threads inside an AudioThreadWatch scope are counted. With the
// environment variable DRV9_TRAP_AUDIO_ALLOCATION set, the first counted
// allocation stops the program (run it under gdb to see where it came from).

namespace drv9test
{

struct AudioThreadCounts
{
    long allocations = 0;
    long frees = 0;
    long mutexLocks = 0;
};

// Counts for the current thread while it lives.
class AudioThreadWatch
{
public:
    AudioThreadWatch();
    ~AudioThreadWatch();
    AudioThreadWatch (const AudioThreadWatch&) = delete;
    AudioThreadWatch& operator= (const AudioThreadWatch&) = delete;
};

// Totals over every watched scope since the last reset.
AudioThreadCounts audioThreadCounts();
void resetAudioThreadCounts();

// Whether malloc/calloc/realloc are counted in this build (not under ASan or TSan,
// which replace them themselves).
bool countsMalloc();

} // namespace drv9test
