// One block of the mix. Under the system's lock the block's plan is taken:
// every unit reachable from the output in pull order (each once, however
// many outputs it has), and every voice with its gains, step and delays.
// Then, without the lock, the voices render into their units (virtual
// voices only advance), the units run in plan order (effect callbacks
// here), and the output block is filled. The results go back under the lock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/SoundSystem/SoundMemory.h"
#include "Platform/SoundSystem/SoundSystemImpl.h"

namespace SoundSystem
{
namespace Detail
{
namespace
{
// Positions and steps are 32.32 fixed point: the whole frame sits in the high 32 bits and the
// fraction in the low 32. For example, a rate of 0.5 becomes a step of 2147483648.
const double kFixedOne = 4294967296.0;
const uint64_t kFracMask = 0xFFFFFFFFull;

// One planned connection: the index of the input unit in the scratch node list, and that
// connection's mix.
struct PlanInput
{
    int node;
    float mix;
};

struct VoicePlan;

// A unit's snapshot for one block. Its inputs are the slice of the scratch input list that begins
// at firstInput. The voice pointer is filled in by MixBlock only for units that belong to a
// planned voice.
struct PlanNode
{
    DSPImpl* dsp;
    int firstInput;
    int inputCount;
    bool active;
    bool bypass;
    float gain;
    VoicePlan* voice;
};

// A voice's state, copied under the lock and rendered without it. The generation and
// positionSerial let the write-back tell whether the voice was reused or repositioned meanwhile.
struct VoicePlan
{
    VoiceImpl* voice;
    uint32_t generation;
    uint32_t positionSerial;
    const float* pcm;
    uint64_t frames;
    int channels;
    SoundImpl* stream;
    uint64_t ringRead;
    bool streamStarved;
    bool loop;
    uint64_t loopStart;
    uint64_t loopEnd;
    uint64_t position;
    uint64_t step;
    // Rows are source channels and columns are output channels; rendering adds sample ×
    // gains[c][k] into output channel k.
    float gains[kMaxSoundChannels][kMaxOutputChannels];
    float audibility;
    int priority;
    bool real;
    bool paused;
    bool playsDSP;
    // Frames [startOffset, stopOffset) of the block are rendered. The rest of the voice's buffer
    // stays silent.
    uint32_t startOffset;
    uint32_t stopOffset;
    bool endDelayHit;
    bool pauseDelayHit;
    // Results.
    uint64_t newPosition;
    uint64_t consumed;
    bool ended;
};

// Kept per thread and cleared, not freed, each block, so the vectors keep their capacity.
struct MixerScratch
{
    std::vector<PlanNode> nodes;
    std::vector<PlanInput> inputs;
    std::vector<VoicePlan> voices;
    std::vector<int> order;
    std::vector<float> input;
    std::vector<float> streamFrames;
};

MixerScratch& Scratch()
{
    static thread_local MixerScratch scratch;
    return scratch;
}

// Only grows. A buffer that is large enough stays. When the allocation fails, the old buffer is
// already freed, bufferFrames becomes 0 and false is returned. The size is frames ×
// kMaxOutputChannels floats, so any width up to that maximum fits.
bool EnsureBuffer(DSPImpl* dsp, uint32_t frames)
{
    if (dsp->buffer != nullptr && dsp->bufferFrames >= frames)
        return true;
    KitFree(dsp->buffer, kMemoryDSPBuffer);
    dsp->buffer = static_cast<float*>(KitAlloc(static_cast<size_t>(frames) * kMaxOutputChannels * sizeof(float), kMemoryDSPBuffer));
    dsp->bufferFrames = dsp->buffer != nullptr ? frames : 0;
    return dsp->buffer != nullptr;
}

// Depth-first and post-order, so every input lands in the node list before the units that read it,
// and processing the list in order meets inputs first. Because the stamp is set before recursing,
// a unit reached again this block returns its index, or -1 while it is still on the path of a
// cycle.
int Visit(DSPImpl* dsp, uint64_t stamp, MixerScratch& scratch, uint32_t frames)
{
    if (dsp->planStamp == stamp)
        return dsp->planIndex;
    dsp->planStamp = stamp;
    dsp->planIndex = -1;
    if (!EnsureBuffer(dsp, frames))
        return -1;
    // The inputs are planned first, then listed together: a node's inputs
    // sit side by side in the scratch list, which keeps its storage from
    // block to block, so planning allocates nothing once it has grown.
    const bool readsInputs = dsp->role != kRoleEffect || dsp->active;
    if (readsInputs)
        for (ConnectionImpl* connection : dsp->inputs)
            Visit(connection->input, stamp, scratch, frames);
    PlanNode node;
    node.dsp = dsp;
    node.firstInput = static_cast<int>(scratch.inputs.size());
    if (readsInputs)
        for (ConnectionImpl* connection : dsp->inputs)
        {
            // Planned above (its stamp is this block's); -1 for a unit
            // without a buffer or one met again through a cycle.
            const int index = connection->input->planIndex;
            if (index >= 0)
                scratch.inputs.push_back({index, connection->mix});
        }
    node.inputCount = static_cast<int>(scratch.inputs.size()) - node.firstInput;
    node.active = dsp->active;
    node.bypass = dsp->bypass;
    node.gain = 1.0f;
    node.voice = nullptr;
    if (dsp->role == kRoleFader)
    {
        const GroupImpl* group = dsp->faderOf;
        // The audibility factor only weighs in the choice of real voices: the
        // group's own fader units apply the gain it stands for.
        node.gain = group->mute ? 0.0f : group->volume;
    }
    dsp->planIndex = static_cast<int>(scratch.nodes.size());
    scratch.nodes.push_back(node);
    return dsp->planIndex;
}

// Equal-power pan. Pan -1 gives angle 0, so left 1 and right 0. Pan 0 gives angle π/4, so about
// 0.707 on each side. Pan 1 gives right 1 only. A mono output always gets gain 1.
void PanGains(float pan, int outChannels, float* gains)
{
    std::fill(gains, gains + kMaxOutputChannels, 0.0f);
    if (outChannels == 1)
    {
        gains[0] = 1.0f;
        return;
    }
    const float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
    gains[0] = std::cos(angle);
    gains[1] = std::sin(angle);
}

// Walks the group chain up to the root. Volume times audibility factor and pitch are multiplied
// along the way, and any paused group pauses the voice. The gains built here leave out the group
// volume, which the fader units apply.
void PlanVoice(SystemImpl* system, VoiceImpl* voice, uint64_t clock, uint32_t frames, VoicePlan& plan)
{
    std::memset(&plan, 0, sizeof(plan));
    plan.voice = voice;
    plan.generation = voice->generation;
    plan.positionSerial = voice->positionSerial;
    plan.priority = voice->priority;
    plan.playsDSP = voice->playDSP != nullptr;
    float groupGain = 1.0f, pitch = 1.0f;
    bool paused = voice->paused;
    for (GroupImpl* group = voice->group; group != nullptr; group = group->parent)
    {
        groupGain *= group->mute ? 0.0f : group->volume * group->audibilityFactor.load(std::memory_order_relaxed);
        pitch *= group->pitch;
        paused = paused || group->paused;
    }
    // Only 3D voices use panLevel. Attenuation moves linearly from 1 toward distanceFactor: a
    // level of 0.5 and a distanceFactor of 0.2 give 1 − 0.8 × 0.5 = 0.6.
    const float level = (voice->mode & kMode3D) != 0 ? voice->panLevel : 0.0f;
    const float attenuation = 1.0f + (voice->distanceFactor - 1.0f) * level;
    const float volume = voice->mute ? 0.0f : voice->volume * attenuation;
    plan.paused = paused;
    // This is the sort key for choosing real voices; a paused voice counts as silent.
    plan.audibility = paused ? 0.0f : volume * groupGain;

    const int outChannels = system->outputChannels;
    float pan2D[kMaxOutputChannels];
    PanGains(voice->pan, outChannels, pan2D);
    SoundImpl* sound = voice->sound;
    plan.channels = sound != nullptr ? sound->channels : 1;
    // A mono source blends the 2D pan gains with the 3D gains for each output channel, weighted by
    // the 3D level.
    if (plan.channels == 1)
    {
        for (int o = 0; o < outChannels; ++o)
            plan.gains[0][o] = volume * ((1.0f - level) * pan2D[o] + level * voice->gains3D[o]);
    }
    else if (plan.channels == 2 && outChannels >= 2)
    {
        // Stereo uses balance, not equal power: a pan of 0.5 gives left 0.5 and right 1. The 3D
        // gains are scaled by √2 and capped at 1, so 0.707 becomes 1.0.
        const float left2D = voice->pan <= 0.0f ? 1.0f : 1.0f - voice->pan;
        const float right2D = voice->pan >= 0.0f ? 1.0f : 1.0f + voice->pan;
        const float left3D = std::min(1.0f, voice->gains3D[0] * 1.41421356f);
        const float right3D = std::min(1.0f, voice->gains3D[1] * 1.41421356f);
        plan.gains[0][0] = volume * ((1.0f - level) * left2D + level * left3D);
        plan.gains[1][1] = volume * ((1.0f - level) * right2D + level * right3D);
    }
    else
    {
        // Other layouts map channel c to output c % outChannels. For a mono output each channel is
        // scaled down: a stereo sound gives volume/2 per channel.
        for (int c = 0; c < plan.channels; ++c)
            plan.gains[c][c % outChannels] += outChannels == 1 ? volume / plan.channels : volume;
    }

    if (sound != nullptr)
    {
        // Frames of source per output frame, clamped to [0, 1024]. A 22050 Hz sound at 44100 gives
        // 0.5, so a step of 2^31.
        const double rate = static_cast<double>(voice->frequency) * pitch / system->sampleRate;
        plan.step = static_cast<uint64_t>(std::max(0.0, std::min(rate, 1024.0)) * kFixedOne);
        plan.loop = (voice->mode & (kModeLoopNormal | kModeLoopBidi)) != 0;
        if (sound->isStream)
        {
            plan.stream = sound;
            plan.ringRead = sound->ring.read.load();
            plan.streamStarved = sound->seekPending.load();
            // Only the fraction is kept. The whole part counts from the ring's read point, where
            // the frames copied for this block begin.
            plan.position = voice->position & kFracMask;
        }
        else
        {
            plan.pcm = sound->pcm;
            plan.frames = sound->lengthFrames;
            plan.loopStart = std::min<uint64_t>(voice->loopStart, plan.frames);
            // The voice's loop end is inclusive, so one is added to make it exclusive. An empty or
            // inverted range falls back to the whole sound.
            plan.loopEnd = std::min<uint64_t>(static_cast<uint64_t>(voice->loopEnd) + 1, plan.frames);
            if (plan.loopEnd <= plan.loopStart)
            {
                plan.loopStart = 0;
                plan.loopEnd = plan.frames;
            }
            plan.position = voice->position;
        }
    }

    plan.startOffset = 0;
    plan.stopOffset = frames;
    if (voice->hasDelay[kDelayDSPClockStart])
    {
        const uint64_t start = voice->delay[kDelayDSPClockStart];
        // For example, with clock 1000, 512 frames and a start of 1200, the offset is 200. A start
        // at 1512 or later gives 512, so nothing plays this block.
        plan.startOffset = start >= clock + frames ? frames : start > clock ? static_cast<uint32_t>(start - clock) : 0;
    }
    if (voice->hasDelay[kDelayDSPClockEnd])
    {
        const uint64_t end = voice->delay[kDelayDSPClockEnd];
        // An end delay counts only when it falls inside this block. The voice is then marked ended
        // after rendering up to that offset.
        if (end < clock + frames)
        {
            plan.stopOffset = end > clock ? static_cast<uint32_t>(end - clock) : 0;
            plan.endDelayHit = true;
        }
    }
    if (voice->hasDelay[kDelayDSPClockPause])
    {
        const uint64_t pause = voice->delay[kDelayDSPClockPause];
        if (pause < clock + frames)
        {
            const uint32_t offset = pause > clock ? static_cast<uint32_t>(pause - clock) : 0;
            // A pause before the end stops the voice earlier. The end is then not reached this
            // block, so its flag is cleared.
            if (offset < plan.stopOffset)
            {
                plan.stopOffset = offset;
                plan.endDelayHit = false;
            }
            plan.pauseDelayHit = true;
        }
    }
}

// Linear interpolation from `data` (frames × SRC) into out (n × OUT),
// summing. Returns the frames rendered; `reachedEnd` when a sound without
// loop ran out.
template<int SRC, int OUT>
uint32_t RenderKernel(const float* data, uint64_t frames, bool loop, uint64_t loopStart, uint64_t loopEnd, uint64_t& position, uint64_t step,
    const float (*gains)[kMaxOutputChannels], float* out, uint32_t n, int srcChannels, int outChannels, bool& reachedEnd)
{
    // A template count of 0 means the channel counts come from the run-time arguments.
    const int src = SRC != 0 ? SRC : srcChannels;
    const int dst = OUT != 0 ? OUT : outChannels;
    const uint64_t end = loop ? loopEnd : frames;
    const uint64_t loopLength = loopEnd - loopStart;
    uint64_t pos = position;
    uint32_t i = 0;
    // Frames whose interpolation stays inside [0, end - 1) need no wrap test.
    if (end >= 2 && (pos >> 32) + 1 < end)
    {
        const uint64_t room = ((end - 1) << 32) - pos;
        uint64_t safe = step != 0 ? (room - 1) / step : n;
        if (safe > n)
            safe = n;
        for (; i < safe; ++i)
        {
            const uint64_t index = pos >> 32;
            const float frac = static_cast<float>(pos & kFracMask) * (1.0f / 4294967296.0f);
            const float* a = data + index * src;
            const float* b = a + src;
            float* o = out + static_cast<size_t>(i) * dst;
            for (int c = 0; c < src; ++c)
            {
                const float s = a[c] + (b[c] - a[c]) * frac;
                for (int k = 0; k < dst; ++k)
                    o[k] += s * gains[c][k];
            }
            pos += step;
        }
    }
    // Slow path: wraps into the loop with a modulo, which also covers several wraps in one step. A
    // sound without a loop stops here and reports its end.
    for (; i < n; ++i)
    {
        uint64_t index = pos >> 32;
        if (index >= end)
        {
            if (!loop || loopLength == 0)
            {
                reachedEnd = true;
                break;
            }
            index = loopStart + (index - loopStart) % loopLength;
            pos = (index << 32) | (pos & kFracMask);
        }
        uint64_t next = index + 1;
        // At the last frame, interpolation reads toward loopStart when looping; otherwise it holds
        // the last frame.
        if (next >= end)
            next = loop ? loopStart : index;
        const float frac = static_cast<float>(pos & kFracMask) * (1.0f / 4294967296.0f);
        const float* a = data + index * src;
        const float* b = data + next * src;
        float* o = out + static_cast<size_t>(i) * dst;
        for (int c = 0; c < src; ++c)
        {
            const float s = a[c] + (b[c] - a[c]) * frac;
            for (int k = 0; k < dst; ++k)
                o[k] += s * gains[c][k];
        }
        pos += step;
    }
    // A sound without a loop that steps past its last frame on the final iteration also reports
    // its end, even though all n frames were rendered.
    if (!loop && (pos >> 32) >= frames)
        reachedEnd = true;
    position = pos;
    return i;
}

// Mono-to-stereo and stereo-to-stereo get kernels with fixed channel counts. Every other layout
// uses the generic loop.
uint32_t Render(const float* data, uint64_t frames, bool loop, uint64_t loopStart, uint64_t loopEnd, uint64_t& position, uint64_t step,
    const float (*gains)[kMaxOutputChannels], float* out, uint32_t n, int src, int dst, bool& reachedEnd)
{
    if (src == 1 && dst == 2)
        return RenderKernel<1, 2>(data, frames, loop, loopStart, loopEnd, position, step, gains, out, n, src, dst, reachedEnd);
    if (src == 2 && dst == 2)
        return RenderKernel<2, 2>(data, frames, loop, loopStart, loopEnd, position, step, gains, out, n, src, dst, reachedEnd);
    return RenderKernel<0, 0>(data, frames, loop, loopStart, loopEnd, position, step, gains, out, n, src, dst, reachedEnd);
}

// A virtual voice moves its position without rendering. Past the end it wraps into a non-empty
// loop, or else is marked ended.
void Advance(VoicePlan& plan, uint32_t n)
{
    uint64_t pos = plan.position + plan.step * n;
    const uint64_t end = plan.loop ? plan.loopEnd : plan.frames;
    uint64_t index = pos >> 32;
    if (index >= end)
    {
        if (plan.loop && plan.loopEnd > plan.loopStart)
            pos = ((plan.loopStart + (index - plan.loopStart) % (plan.loopEnd - plan.loopStart)) << 32) | (pos & kFracMask);
        else
            plan.ended = true;
    }
    plan.position = pos;
}

// Copies the frames the block needs from the ring, which wraps at capacityFrames, into a flat
// scratch list. It renders from that list and reports how many whole frames it consumed. Example:
// fraction 0.5, step 1.0 and n 512 need 512 + 2 = 514 frames.
void RenderStream(VoicePlan& plan, float* out, uint32_t n, int outChannels, MixerScratch& scratch, bool mix)
{
    SoundImpl* sound = plan.stream;
    StreamRing& ring = sound->ring;
    const int channels = sound->channels;
    // While a seek is pending nothing is read and the ring does not count as finished. The voice
    // outputs silence but does not end.
    const uint64_t available = plan.streamStarved ? 0 : ring.written.load() - plan.ringRead;
    const bool finished = !plan.streamStarved && ring.finished.load();
    const uint64_t need = ((plan.position + plan.step * n) >> 32) + 2;
    const uint64_t copy = std::min(need, available);
    scratch.streamFrames.resize(static_cast<size_t>(std::max<uint64_t>(copy, 1)) * channels);
    for (uint64_t i = 0; i < copy; ++i)
    {
        const uint64_t slot = (plan.ringRead + i) % ring.capacityFrames;
        std::memcpy(&scratch.streamFrames[static_cast<size_t>(i) * channels], ring.data + slot * channels, channels * sizeof(float));
    }
    uint64_t pos = plan.position;
    bool reachedEnd = false;
    if (copy > 0)
    {
        if (mix)
        {
            // Without the whole stream's end in view, stop one frame early so
            // the interpolation never reads a frame not yet decoded.
            const uint64_t usable = finished && copy == available ? copy : copy - 1;
            Render(scratch.streamFrames.data(), usable, false, 0, usable, pos, plan.step, plan.gains, out, n, channels, outChannels, reachedEnd);
        }
        else
        {
            // A virtual stream voice only advances. Its consumed frames still move the ring's read
            // point.
            pos += plan.step * n;
            if ((pos >> 32) >= copy)
                reachedEnd = true;
        }
    }
    else
    {
        reachedEnd = true;
    }
    // Whole frames passed, capped at the frames copied. The write-back moves the ring's read point
    // by this count, and the position is rebased so its whole part starts again at the new read
    // point.
    uint64_t consumed = std::min<uint64_t>(pos >> 32, copy);
    // A stream ends only once the decoder has finished and every available frame has been
    // consumed.
    if (reachedEnd && finished && consumed >= available)
        plan.ended = true;
    plan.consumed = consumed;
    plan.position = pos - (consumed << 32);
}

// Clears the voice unit's buffer every block, so a paused, delayed or DSP-playing voice
// contributes silence from this path. Its position is left unchanged in those cases.
void RenderVoice(SystemImpl* system, VoicePlan& plan, uint32_t frames, MixerScratch& scratch)
{
    DSPImpl* unit = plan.voice->unit;
    const int outChannels = system->outputChannels;
    std::fill(unit->buffer, unit->buffer + static_cast<size_t>(frames) * outChannels, 0.0f);
    unit->width = outChannels;
    plan.newPosition = plan.position;
    if (plan.playsDSP)
    {
        // A voice that plays a DSP is mixed in ProcessNode; here only its end delay is applied.
        if (plan.endDelayHit)
            plan.ended = true;
        return;
    }
    if (plan.paused)
        return;
    const uint32_t from = plan.startOffset;
    // Taking the maximum keeps the count from wrapping when the stop offset lies before the start
    // offset.
    const uint32_t to = std::max(from, plan.stopOffset);
    const uint32_t n = to - from;
    if (n > 0)
    {
        float* out = unit->buffer + static_cast<size_t>(from) * outChannels;
        if (plan.stream != nullptr)
        {
            RenderStream(plan, out, n, outChannels, scratch, plan.real);
        }
        else if (plan.pcm != nullptr)
        {
            if (plan.real)
            {
                bool reachedEnd = false;
                Render(plan.pcm, plan.frames, plan.loop, plan.loopStart, plan.loopEnd, plan.position, plan.step, plan.gains, out, n, plan.channels, outChannels, reachedEnd);
                plan.ended = reachedEnd;
            }
            else
            {
                Advance(plan, n);
            }
        }
    }
    if (plan.endDelayHit)
        plan.ended = true;
    plan.newPosition = plan.position;
}

// Clears the target, then adds each input scaled by its mix. Equal widths add flat. A mono source
// spreads to every channel; otherwise source channel c folds into c % width. Inputs with mix 0 or
// width 0 are skipped.
void SumInputs(const PlanNode& node, const MixerScratch& scratch, uint32_t frames, int width, float* into)
{
    std::fill(into, into + static_cast<size_t>(frames) * width, 0.0f);
    for (int k = 0; k < node.inputCount; ++k)
    {
        const PlanInput& input = scratch.inputs[node.firstInput + k];
        const DSPImpl* source = scratch.nodes[input.node].dsp;
        const int sourceWidth = source->width;
        const float mix = input.mix;
        if (mix == 0.0f || sourceWidth == 0)
            continue;
        const float* in = source->buffer;
        if (sourceWidth == width)
        {
            const size_t samples = static_cast<size_t>(frames) * width;
            if (mix == 1.0f)
                for (size_t i = 0; i < samples; ++i)
                    into[i] += in[i];
            else
                for (size_t i = 0; i < samples; ++i)
                    into[i] += in[i] * mix;
            continue;
        }
        for (uint32_t i = 0; i < frames; ++i)
        {
            const float* s = in + static_cast<size_t>(i) * sourceWidth;
            float* d = into + static_cast<size_t>(i) * width;
            if (sourceWidth == 1 && width > 1)
                for (int c = 0; c < width; ++c)
                    d[c] += s[0] * mix;
            else
                for (int c = 0; c < sourceWidth; ++c)
                    d[c % width] += s[c] * mix;
        }
    }
}

void ProcessBuiltin(DSPImpl* dsp, float* out, uint32_t frames, int width, int rate)
{
    switch (dsp->builtinType)
    {
    case kDSPTypeLowPass:
    {
        // A biquad low-pass. The cutoff is clamped to [10 Hz, 0.49 × rate] and q is at least 0.1.
        // For each channel, z[0..1] hold past inputs and z[2..3] past outputs; they live on the
        // unit, so the filter carries on across blocks.
        const float cutoff = std::min(std::max(dsp->parameters[0], 10.0f), rate * 0.49f);
        const float q = std::max(dsp->parameters[1], 0.1f);
        const double w = 2.0 * 3.14159265358979 * cutoff / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double cw = std::cos(w);
        const double b0 = (1 - cw) / 2;
        const double b1 = 1 - cw;
        const double b2 = b0;
        const double a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        for (int c = 0; c < width && c < kMaxOutputChannels; ++c)
        {
            float* z = dsp->filterState[c];
            for (uint32_t i = 0; i < frames; ++i)
            {
                const float x = out[i * width + c];
                const float y = static_cast<float>((b0 * x + b1 * z[0] + b2 * z[1] - a1 * z[2] - a2 * z[3]) / a0);
                z[1] = z[0];
                z[0] = x;
                z[3] = z[2];
                z[2] = y;
                out[i * width + c] = y;
            }
        }
        break;
    }
    default:
        break;
    }
}

// Runs one planned unit on its summed inputs, in list order, so its inputs are already done. A
// voice unit that plays a DSP takes its width from its first input. A mono input is panned through
// gains[0][o]; a wider input folds channel c into c % outChannels and is scaled by gains[0][0].
void ProcessNode(SystemImpl* system, PlanNode& node, MixerScratch& scratch, uint32_t frames)
{
    DSPImpl* dsp = node.dsp;
    const int outChannels = system->outputChannels;
    if (dsp->role == kRoleVoice)
    {
        VoicePlan* voice = node.voice;
        if (voice == nullptr || !voice->playsDSP)
            return;
        float* out = dsp->buffer;
        std::fill(out, out + static_cast<size_t>(frames) * outChannels, 0.0f);
        dsp->width = outChannels;
        if (voice->paused || !voice->real || node.inputCount == 0)
            return;
        const int width = scratch.nodes[scratch.inputs[node.firstInput].node].dsp->width;
        scratch.input.resize(static_cast<size_t>(frames) * kMaxOutputChannels);
        SumInputs(node, scratch, frames, width, scratch.input.data());
        const uint32_t from = voice->startOffset, to = std::max(from, voice->stopOffset);
        for (uint32_t i = from; i < to; ++i)
            for (int c = 0; c < width; ++c)
            {
                const float s = scratch.input[static_cast<size_t>(i) * width + c];
                if (width == 1)
                    for (int o = 0; o < outChannels; ++o)
                        out[static_cast<size_t>(i) * outChannels + o] += s * voice->gains[0][o];
                else
                    out[static_cast<size_t>(i) * outChannels + c % outChannels] += s * voice->gains[0][0];
            }
        return;
    }
    // An effect takes the widest input's width, at least 1. With no inputs it takes the declared
    // channel count, capped at kMaxOutputChannels. A declared count also caps the width. Other
    // units use the output width.
    int width = outChannels;
    if (dsp->role == kRoleEffect)
    {
        if (node.inputCount > 0)
        {
            width = 0;
            for (int k = 0; k < node.inputCount; ++k)
                width = std::max(width, scratch.nodes[scratch.inputs[node.firstInput + k].node].dsp->width);
            width = std::max(width, 1);
        }
        else if (dsp->description.channels > 0)
        {
            width = std::min(dsp->description.channels, kMaxOutputChannels);
        }
        if (dsp->description.channels > 0 && width > dsp->description.channels)
            width = dsp->description.channels;
    }
    scratch.input.resize(static_cast<size_t>(frames) * kMaxOutputChannels);
    float* in = scratch.input.data();
    SumInputs(node, scratch, frames, width, in);
    float* out = dsp->buffer;
    const size_t samples = static_cast<size_t>(frames) * width;
    dsp->width = width;
    switch (dsp->role)
    {
    case kRoleRoot:
        // The root's summed input is the block handed to the output.
        std::memcpy(system->outputBlock.data(), in, samples * sizeof(float));
        return;
    case kRoleFader:
        for (size_t i = 0; i < samples; ++i)
            out[i] = in[i] * node.gain;
        return;
    default:
        break;
    }
    // An inactive effect outputs silence, and its inputs were not planned.
    if (!node.active)
    {
        std::fill(out, out + samples, 0.0f);
        return;
    }
    // Every effect's output starts as a copy of its input: a read callback
    // that leaves it alone passes the sound through, never stale memory.
    std::memcpy(out, in, samples * sizeof(float));
    if (node.bypass || dsp->released)
        return;
    if (dsp->builtinType != kDSPTypeUnknown)
    {
        ProcessBuiltin(dsp, out, frames, width, system->sampleRate);
        return;
    }
    if (dsp->description.read != nullptr)
        dsp->description.read(&dsp->state, in, out, frames, width, width);
}
}

// Holds the lock only to plan and to write back; rendering and effect processing run without it.
// Deferred units are freed only after the block, because the unlocked pass may still use them.
void MixBlock(SystemImpl* system)
{
    MixerScratch& scratch = Scratch();
    uint32_t frames;
    uint64_t clock;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        frames = system->blockLength;
        clock = system->clock.load();
        // The block counter changes every block, so stamps left from the previous block never
        // match and every unit is planned afresh.
        const uint64_t stamp = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(system)) << 20) ^ (system->blocksStarted + 1);
        scratch.nodes.clear();
        scratch.inputs.clear();
        scratch.voices.clear();
        Visit(system->root, stamp, scratch, frames);

        for (VoiceImpl* voice : system->voices)
            if (voice->inUse && !voice->retired && !voice->ended && (voice->sound != nullptr || voice->playDSP != nullptr))
            {
                // A voice whose unit buffer cannot be allocated is skipped this block: it is
                // neither rendered nor updated.
                if (!EnsureBuffer(voice->unit, frames))
                    continue;
                scratch.voices.emplace_back();
                PlanVoice(system, voice, clock, frames, scratch.voices.back());
            }
        // The least audible voices go virtual, then the least important.
        scratch.order.resize(scratch.voices.size());
        for (size_t i = 0; i < scratch.order.size(); ++i)
            scratch.order[i] = static_cast<int>(i);
        // Louder first, then lower priority numbers, then lower index, so ties break the same way
        // every block. The first softwareChannels voices are real. Example with 2 channels:
        // audibilities 0.9, 0.5 at priority 3, and 0.5 at priority 1 make the first and the last
        // real.
        std::sort(scratch.order.begin(), scratch.order.end(), [&](int a, int b) {
            const VoicePlan& x = scratch.voices[a];
            const VoicePlan& y = scratch.voices[b];
            if (x.audibility != y.audibility)
                return x.audibility > y.audibility;
            if (x.priority != y.priority)
                return x.priority < y.priority;
            return x.voice->index < y.voice->index;
        });
        for (size_t rank = 0; rank < scratch.order.size(); ++rank)
            scratch.voices[scratch.order[rank]].real = static_cast<int>(rank) < system->softwareChannels;
        // Plans are linked to nodes only after the last emplace, so the pointers into the voice
        // list stay valid. A voice whose unit is not reachable from the root renders but is never
        // mixed.
        for (VoicePlan& plan : scratch.voices)
            if (plan.voice->unit->planStamp == stamp && plan.voice->unit->planIndex >= 0)
                scratch.nodes[plan.voice->unit->planIndex].voice = &plan;
        system->mixing = true;
        ++system->blocksStarted;
    }

    // Voices render first so their units' buffers are full before any node reads them.
    for (VoicePlan& plan : scratch.voices)
        RenderVoice(system, plan, frames, scratch);
    std::fill(system->outputBlock.begin(), system->outputBlock.end(), 0.0f);
    for (PlanNode& node : scratch.nodes)
        ProcessNode(system, node, scratch, frames);

    std::lock_guard<std::mutex> guard(system->lock);
    for (VoicePlan& plan : scratch.voices)
    {
        VoiceImpl* voice = plan.voice;
        // A voice freed, retired or reused during the mix keeps its new state.
        if (!voice->inUse || voice->retired || voice->generation != plan.generation)
            continue;
        voice->isVirtual = !plan.real;
        voice->audibility = plan.audibility;
        if (plan.stream != nullptr)
        {
            // The ring's read point moves only if it still equals the value planned, so frames
            // read before a seek are dropped.
            uint64_t expected = plan.ringRead;
            // A seek in between emptied the ring; what was read is stale.
            if (plan.consumed > 0 && plan.stream->ring.read.compare_exchange_strong(expected, plan.ringRead + plan.consumed))
                voice->streamFramesConsumed += plan.consumed;
            // An unchanged serial means nothing set the position during the mix. The frame count
            // then advances and wraps into the loop when the known length is passed. Example:
            // length 1000, loop 0 to 999, frame 1005 becomes 5.
            if (voice->positionSerial == plan.positionSerial)
            {
                uint64_t frame = (voice->position >> 32) + plan.consumed;
                const SoundImpl* sound = plan.stream;
                if (sound->lengthFrames != kUnknownLength && sound->lengthFrames > 0 && frame >= sound->lengthFrames)
                {
                    const uint64_t loopStart = sound->loopStart;
                    const uint64_t loopLength = std::max<uint64_t>(1, static_cast<uint64_t>(sound->loopEnd) + 1 - loopStart);
                    frame = loopStart + (frame - loopStart) % loopLength;
                }
                voice->position = (frame << 32) | (plan.position & kFracMask);
            }
        }
        else if (voice->positionSerial == plan.positionSerial)
        {
            voice->position = plan.newPosition;
        }
        if (plan.ended)
            voice->ended = true;
        // A pause delay that was reached pauses the voice and is then cleared, so it fires only
        // once.
        if (plan.pauseDelayHit)
        {
            voice->paused = true;
            voice->hasDelay[kDelayDSPClockPause] = false;
            voice->delay[kDelayDSPClockPause] = 0;
        }
    }
    // The clock moves on by one block. Waiters on blockDone see blocksFinished advance.
    system->clock.store(clock + frames);
    system->mixing = false;
    ++system->blocksFinished;
    for (DSPImpl* dsp : system->deferredDSPs)
        FreeDSPImpl(dsp);
    system->deferredDSPs.clear();
    system->blockDone.notify_all();
}

// Records the mixer thread's id, then loops: wait for room in the output, mix a block, write it.
// It stops once quit is set or the wait fails.
void MixerThreadMain(SystemImpl* system)
{
    {
        std::lock_guard<std::mutex> guard(system->lock);
        system->mixerThreadId = std::this_thread::get_id();
    }
    while (!system->quit.load())
    {
        if (!system->output->WaitForSpace(system->quit))
            break;
        MixBlock(system);
        system->output->Write(system->outputBlock.data(), system->blockLength);
    }
}
}
}
