// The one host record native audio effects read on the kit's mixer thread:
// the mixer clock (advanced by the master effect each block), flags (bit 0
// after the first audio update, bit 1 while the player is paused), the
// output rate and the mixer block length. Every field is one aligned word,
// written without locks; a reader may see a value one block old.
#pragma once

#include <atomic>
#include <cstdint>

struct AudioPluginHostState
{
    enum : uint32_t
    {
        kFlagUpdated = 1u << 0,
        kFlagPlayerPaused = 1u << 1,
    };

    std::atomic<uint64_t> currentDSPClock{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferLength{0};
};

AudioPluginHostState& GetAudioPluginHostState();
