// Where mixed blocks go. Real-time outputs (OpenAL Soft, and the no-sound
// output that paces itself like a device) are fed by the system's mixer
// thread; non-real-time outputs (no-sound NRT and the WAV writer) take one
// block per System::update, so tests run exactly and without a device.
//
// MIRUX_AUDIO_OUTPUT overrides the device list: "none" (no-sound, real
// time), "none-nrt", or "wav:PATH" (the WAV writer into PATH).
//
// Threading: Start and Stop on the thread that initialises and closes the
// system; WaitForSpace and Write on the thread that mixes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
namespace Detail
{
class Output
{
public:
    virtual ~Output() {}
    virtual Result Start(int rate, int channels, uint32_t blockLength, int blockCount) = 0;
    virtual bool IsRealTime() const = 0;
    // Real-time outputs: returns when the device takes another block, or
    // false once `quit` is set.
    virtual bool WaitForSpace(const std::atomic<bool>& quit) { (void)quit; return false; }
    virtual void Write(const float* interleaved, uint32_t frames) = 0;
    virtual void Stop() {}
};

// `device` names the OpenAL device; `path` the WAV file.
Output* CreateOutput(OutputType type, const std::string& device, const std::string& path);
void DestroyOutput(Output* output);

// The playback devices that open, probed once per process.
const std::vector<std::string>& ProbeOpenALDevices();

struct OutputOverride
{
    bool present = false;
    OutputType type = kOutputAutoDetect;
    std::string path;
    std::string name;
};
// Read from MIRUX_AUDIO_OUTPUT at each call.
OutputOverride ReadOutputOverride();
}
}
