/*
 * Implements the Channel handle on top of a pool of VoiceImpl slots. StartVoice claims a slot,
 * resets its per-play state, gives it a new handle and hangs it under the master group;
 * RetireVoice cuts it out of its group and the DSP graph but leaves the slot in use, and
 * FreeVoiceSlot destroys the handle and frees the slot. Every Channel method except the user-data
 * pair resolves its handle and holds the system lock through MIRUX_SOUND_VOICE. UpdateVoice3D
 * turns listener and voice positions into left/right gains and a distance factor.
 */
#include "Platform/SoundSystem/Channel.h"

#include <algorithm>
#include <cmath>

#include "Platform/SoundSystem/DSPConnection.h"
#include "Platform/SoundSystem/SoundMemory.h"
#include "Platform/SoundSystem/SoundSystemImpl.h"

namespace SoundSystem
{
namespace Detail
{
namespace
{
// No-op for an ungrouped voice; otherwise removes the voice from the group's list and counts and
// takes one voice off the group tree's tally.
void DetachVoiceFromGroup(VoiceImpl* voice)
{
    if (voice->group != nullptr)
    {
        std::vector<VoiceImpl*>& list = voice->group->voices;
        list.erase(std::remove(list.begin(), list.end(), voice), list.end());
        SyncGroupCounts(voice->group);
        AddTreeVoices(voice->group, -1);
        voice->group = nullptr;
    }
}
}

void AttachVoiceToGroup(VoiceImpl* voice, GroupImpl* group)
{
    // Detaching first lets the old group's counts drop before the new group's rise; the chain head
    // is then cut loose and connected under the new group's fader, so the voice is heard only
    // through that group.
    DetachVoiceFromGroup(voice);
    DSPImpl* head = ChainHead(voice->unit, nullptr, voice);
    DisconnectAll(head, false, true);
    Connect(group->fader, head, 1.0f, nullptr);
    voice->group = group;
    group->voices.push_back(voice);
    SyncGroupCounts(group);
    AddTreeVoices(group, 1);
}

// Idempotent: a retired or free slot is left alone. The slot stays inUse, so the handle still
// resolves and isPlaying reports false until FreeVoiceSlot runs.
void RetireVoice(VoiceImpl* voice)
{
    if (voice->retired || !voice->inUse)
        return;
    voice->retired = true;
    DetachVoiceFromGroup(voice);
    DetachChain(voice->unit, nullptr, voice);
    DisconnectAll(voice->unit, true, true);
    // Cleared only when it still names this voice, since a later start of the same stream replaces
    // the back-pointer with another voice.
    if (voice->sound != nullptr && voice->sound->streamVoice == voice)
        voice->sound->streamVoice = nullptr;
    voice->sound = nullptr;
    voice->playDSP = nullptr;
    ++voice->generation;
}

void FreeVoiceSlot(VoiceImpl* voice)
{
    // Destroying the handle makes ResolveVoice fail for any Channel pointer still held, and
    // clearing inUse lets StartVoice reuse the slot.
    HandleDestroy(voice->handle);
    voice->handle = 0;
    voice->inUse = false;
    voice->retired = false;
    voice->ended = false;
    voice->callback = nullptr;
    voice->userData = nullptr;
}

VoiceImpl* ResolveVoice(const Channel* channel)
{
    VoiceImpl* voice = static_cast<VoiceImpl*>(HandleResolve(HandleOf(channel), kHandleChannel));
    // Null when the handle does not resolve to a channel or the slot is free.
    return voice != nullptr && voice->inUse ? voice : nullptr;
}

// A non-negative channelIndex asks for that exact slot and fails when it is out of range or busy;
// a negative one takes the first free slot. On success *channel is the new handle and the voice
// plays under the master group.
Result StartVoice(SystemImpl* system, int channelIndex, SoundImpl* sound, DSPImpl* playDSP, bool paused, Channel** channel)
{
    VoiceImpl* voice = nullptr;
    if (channelIndex >= 0)
    {
        if (channelIndex >= static_cast<int>(system->voices.size()))
            return kResultInvalidParam;
        voice = system->voices[channelIndex];
        if (voice->inUse)
            return kResultChannelAlloc;
    }
    else
    {
        for (VoiceImpl* candidate : system->voices)
            if (!candidate->inUse)
            {
                voice = candidate;
                break;
            }
        if (voice == nullptr)
            return kResultChannelAlloc;
    }
    // Every per-play field is reset because slots are reused; 3-D, reverb and delay state from an
    // earlier sound must not carry over.
    voice->inUse = true;
    voice->retired = false;
    voice->ended = false;
    voice->sound = sound;
    voice->playDSP = playDSP;
    voice->paused = paused;
    voice->mute = false;
    voice->callback = nullptr;
    voice->userData = nullptr;
    voice->position = 0;
    ++voice->positionSerial;
    voice->streamFramesConsumed = 0;
    voice->isVirtual = false;
    voice->audibility = 0.0f;
    voice->distanceFactor = 1.0f;
    std::fill(voice->gains3D, voice->gains3D + kMaxOutputChannels, 0.0f);
    voice->position3D = {0, 0, 0};
    voice->velocity3D = {0, 0, 0};
    voice->coneOrientation = {0, 0, 1};
    voice->minDistance = 1.0f;
    voice->maxDistance = 10000.0f;
    voice->panLevel = 1.0f;
    voice->spread = 0.0f;
    voice->reverb = {0, 0, 0, nullptr};
    std::fill(voice->hasDelay, voice->hasDelay + kDelayTypeCount, false);
    std::fill(voice->delay, voice->delay + kDelayTypeCount, 0ull);
    if (sound != nullptr)
    {
        // A sound supplies mode, frequency, volume, pan, priority and loop points; a streamed
        // sound also learns which voice consumes it and whether to loop.
        voice->mode = sound->mode;
        voice->frequency = sound->defaultFrequency;
        voice->volume = sound->defaultVolume;
        voice->pan = sound->defaultPan;
        voice->priority = sound->defaultPriority;
        voice->loopStart = sound->loopStart;
        voice->loopEnd = sound->loopEnd;
        if (sound->isStream)
        {
            sound->streamVoice = voice;
            sound->streamLoop.store((voice->mode & (kModeLoopNormal | kModeLoopBidi)) != 0);
        }
    }
    else
    {
        // Without a sound the voice plays playDSP: 2-D at the system sample rate, full volume,
        // centred, priority 128, with playDSP connected into the voice's unit.
        voice->mode = kMode2D;
        voice->frequency = static_cast<float>(system->sampleRate);
        voice->volume = 1.0f;
        voice->pan = 0.0f;
        voice->priority = 128;
        Connect(voice->unit, playDSP, 1.0f, nullptr);
    }
    voice->handle = HandleCreate(kHandleChannel, voice);
    // Each start attaches to the master group; setChannelGroup moves the voice elsewhere.
    AttachVoiceToGroup(voice, system->master);
    *channel = HandleAs<Channel>(voice->handle);
    return kResultOK;
}

// Returns the listener distance and, as side effects, refills gains3D and, when no rolloff
// callback is set, distanceFactor.
float UpdateVoice3D(SystemImpl* system, VoiceImpl* voice)
{
    const ListenerState& listener = system->listener;
    const float dx = voice->position3D.x - listener.position.x;
    const float dy = voice->position3D.y - listener.position.y;
    const float dz = voice->position3D.z - listener.position.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Right = up x forward in the engine's left-handed space.
    const Vector& f = listener.forward;
    const Vector& u = listener.up;
    const float rx = u.y * f.z - u.z * f.y;
    const float ry = u.z * f.x - u.x * f.z;
    const float rz = u.x * f.y - u.y * f.x;
    const float rightLength = std::sqrt(rx * rx + ry * ry + rz * rz);
    float pan = 0.0f;
    // pan is the cosine between the offset and the listener's right axis, +1 straight right and -1
    // straight left; a voice at the listener, or a degenerate up/forward pair, stays centred.
    if (distance > 1e-6f && rightLength > 1e-6f)
        pan = (dx * rx + dy * ry + dz * rz) / (distance * rightLength);
    pan = std::min(1.0f, std::max(-1.0f, pan));
    // Equal-power law over a quarter turn: pan 0 gives angle π/4 and both gains 0.7071, pan 1
    // gives left 0 and right 1.
    const float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
    float left = std::cos(angle), right = std::sin(angle);
    // Spread widens the image toward the centre.
    const float spread = voice->spread / 360.0f;
    const float centre = 0.70710678f;
    // spread 360 puts both gains at the centre value, and 180 moves them halfway, so a hard-right
    // 0/1 becomes about 0.354/0.854.
    left += (centre - left) * spread;
    right += (centre - right) * spread;
    std::fill(voice->gains3D, voice->gains3D + kMaxOutputChannels, 0.0f);
    // Mono output takes full gain in channel 0; otherwise only channels 0 and 1 are set and the
    // rest stay zero.
    if (system->outputChannels == 1)
        voice->gains3D[0] = 1.0f;
    else
    {
        voice->gains3D[0] = left;
        voice->gains3D[1] = right;
    }
    if (system->rolloffCallback == nullptr)
    {
        // The distance is clamped to [min, max] with min kept above zero; with min 1, rolloff
        // scale 1 and distance 11 the factor is 1/(1+10), about 0.091, and at or inside min it is
        // 1.
        const float minDistance = std::max(voice->minDistance, 1e-6f);
        const float clamped = std::min(std::max(distance, minDistance), std::max(voice->maxDistance, minDistance));
        voice->distanceFactor = minDistance / (minDistance + system->rolloffScale * (clamped - minDistance));
    }
    return distance;
}
}

using namespace Detail;

namespace
{
// Resolves without the lock, then locks the system mutex into guard and checks again, because the
// slot can be freed or given a new handle between the two steps. guard holds until the enclosing
// scope ends; setPosition releases it early.
#define MIRUX_SOUND_VOICE(name)                              \
    VoiceImpl* name = ResolveVoice(this);                    \
    if (name == nullptr)                                     \
        return kResultInvalidHandle;                         \
    std::unique_lock<std::mutex> guard(name->system->lock);  \
    if (!name->inUse || HandleOf(this) != name->handle)      \
        return kResultInvalidHandle

bool IsBad(float value)
{
    // Rejects NaN, infinities and nonzero values below the smallest normal float; zero passes.
    return !std::isfinite(value) || (value != 0.0f && std::fabs(value) < 1.17549435e-38f);
}

float Clamp(float value, float low, float high)
{
    return value < low ? low : value > high ? high : value;
}

Result SetClamped(float& field, float value, float low, float high)
{
    // A bad value is rejected and leaves field unchanged; a good one out of range is clamped, not
    // rejected.
    if (IsBad(value))
        return kResultInvalidFloat;
    field = Clamp(value, low, high);
    return kResultOK;
}

// Milliseconds scale by rate/1000, so 1500 ms at 44100 Hz is 66150 frames; PCM bytes divide by the
// frame size, so 400 bytes of 16-bit stereo are 100 frames, and a zero frame size gives 0; any
// other unit is taken as frames.
uint64_t ToFrames(unsigned int position, TimeUnit unit, int rate, int bytesPerFrame)
{
    switch (unit)
    {
    case kTimeUnitMS: return static_cast<uint64_t>(position) * static_cast<uint64_t>(rate) / 1000u;
    case kTimeUnitPCMBytes: return bytesPerFrame > 0 ? position / static_cast<uint64_t>(bytesPerFrame) : 0;
    default: return position;
    }
}
}

// Retires under the lock, runs the end callback with the lock released, then frees the slot under
// the lock again; stopping an already retired voice returns OK with no second callback.
Result Channel::stop()
{
    ChannelCallback callback;
    VoiceImpl* voice;
    {
        MIRUX_SOUND_VOICE(v);
        voice = v;
        if (voice->retired)
            return kResultOK;
        RetireVoice(voice);
        callback = voice->callback;
    }
    // Called without the lock so the callback can call Channel methods, which take the same
    // non-recursive mutex.
    if (callback != nullptr)
        callback(this, kChannelCallbackEnd, nullptr, nullptr);
    std::lock_guard<std::mutex> guard(voice->system->lock);
    // Rechecked because the lock was released: the slot is freed only while it still belongs to
    // this handle.
    if (voice->inUse && voice->handle == HandleOf(this))
        FreeVoiceSlot(voice);
    return kResultOK;
}

Result Channel::getSystemObject(System** system)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(system, HandleAs<System>(voice->system->handle));
}

Result Channel::setPaused(bool paused)
{
    MIRUX_SOUND_VOICE(voice);
    voice->paused = paused;
    return kResultOK;
}

Result Channel::getPaused(bool* paused)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(paused, voice->paused);
}

Result Channel::setVolume(float volume)
{
    MIRUX_SOUND_VOICE(voice);
    // Out-of-range volumes clamp: 1.5 becomes 1.0 and -0.2 becomes 0.
    return SetClamped(voice->volume, volume, 0.0f, 1.0f);
}

Result Channel::getVolume(float* volume)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(volume, voice->volume);
}

Result Channel::setFrequency(float frequency)
{
    MIRUX_SOUND_VOICE(voice);
    return SetClamped(voice->frequency, frequency, 0.0f, 1536000.0f);
}

Result Channel::getFrequency(float* frequency)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(frequency, voice->frequency);
}

Result Channel::setPan(float pan)
{
    MIRUX_SOUND_VOICE(voice);
    return SetClamped(voice->pan, pan, -1.0f, 1.0f);
}

Result Channel::getPan(float* pan)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(pan, voice->pan);
}

Result Channel::setMute(bool mute)
{
    MIRUX_SOUND_VOICE(voice);
    voice->mute = mute;
    return kResultOK;
}

Result Channel::getMute(bool* mute)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(mute, voice->mute);
}

Result Channel::setPriority(int priority)
{
    MIRUX_SOUND_VOICE(voice);
    // Out-of-range priority is rejected, not clamped; 0 and 256 are both accepted.
    if (priority < 0 || priority > 256)
        return kResultInvalidParam;
    voice->priority = priority;
    return kResultOK;
}

Result Channel::getPriority(int* priority)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(priority, voice->priority);
}

Result Channel::setPosition(unsigned int position, TimeUnit unit)
{
    MIRUX_SOUND_VOICE(voice);
    SoundImpl* sound = voice->sound;
    // A voice without a sound accepts any position and does nothing.
    if (sound == nullptr)
        return kResultOK;
    const uint64_t frame = ToFrames(position, unit, static_cast<int>(sound->defaultFrequency), sound->channels * sound->bits / 8);
    // With a known length the frame must lie inside the sound, so 1000 is refused for a 1000-frame
    // sound; frame 0 is always allowed.
    if (sound->lengthFrames != kUnknownLength && frame >= sound->lengthFrames && frame != 0)
        return kResultInvalidPosition;
    if (sound->isStream)
    {
        // A stream seek is handed over through seekTarget and seekPending; a second seek before
        // the first is taken returns kResultNotReady.
        if (sound->seekPending.load())
            return kResultNotReady;
        sound->seekTarget.store(frame);
        sound->seekPending.store(true);
        voice->streamFramesConsumed = 0;
        voice->position = static_cast<uint64_t>(frame) << 32;
        ++voice->positionSerial;
        // Unlocked before notifying so a woken waiter can take the lock at once.
        guard.unlock();
        voice->system->streamWake.notify_all();
        return kResultOK;
    }
    // position holds the whole frame in its upper 32 bits.
    voice->position = frame << 32;
    ++voice->positionSerial;
    return kResultOK;
}

Result Channel::getPosition(unsigned int* position, TimeUnit unit)
{
    MIRUX_SOUND_VOICE(voice);
    if (position == nullptr)
        return kResultInvalidParam;
    SoundImpl* sound = voice->sound;
    // Frames convert back with the sound's default frequency, so 66150 frames at 44100 Hz report
    // 1500 ms; a voice without a sound reports 0.
    uint64_t frame = voice->position >> 32;
    if (sound == nullptr)
    {
        *position = 0;
        return kResultOK;
    }
    switch (unit)
    {
    // A frequency below 1 counts as 1, so this never divides by zero.
    case kTimeUnitMS: *position = static_cast<unsigned int>(frame * 1000u / static_cast<uint64_t>(std::max(1.0f, sound->defaultFrequency))); break;
    case kTimeUnitPCMBytes: *position = static_cast<unsigned int>(frame * static_cast<uint64_t>(sound->channels * sound->bits / 8)); break;
    default: *position = static_cast<unsigned int>(frame); break;
    }
    return kResultOK;
}

Result Channel::setDelay(DelayType type, unsigned int high, unsigned int low)
{
    MIRUX_SOUND_VOICE(voice);
    if (type < 0 || type >= kDelayTypeCount)
        return kResultInvalidParam;
    // The two halves form one 64-bit value; zero marks the delay as unset.
    const uint64_t value = static_cast<uint64_t>(high) << 32 | low;
    voice->delay[type] = value;
    voice->hasDelay[type] = value != 0;
    return kResultOK;
}

Result Channel::getDelay(DelayType type, unsigned int* high, unsigned int* low)
{
    MIRUX_SOUND_VOICE(voice);
    if (type < 0 || type >= kDelayTypeCount)
        return kResultInvalidParam;
    if (high != nullptr)
        *high = static_cast<unsigned int>(voice->delay[type] >> 32);
    if (low != nullptr)
        *low = static_cast<unsigned int>(voice->delay[type]);
    return kResultOK;
}

Result Channel::setMode(Mode mode)
{
    MIRUX_SOUND_VOICE(voice);
    const Mode loopBits = kModeLoopOff | kModeLoopNormal | kModeLoopBidi;
    // Only the groups present in mode change: kModeLoopNormal alone swaps the loop bits and keeps
    // the 2-D/3-D bits, and other bits are ignored.
    if ((mode & loopBits) != 0)
        voice->mode = (voice->mode & ~loopBits) | (mode & loopBits);
    if ((mode & (kMode2D | kMode3D)) != 0)
        voice->mode = (voice->mode & ~(kMode2D | kMode3D)) | (mode & (kMode2D | kMode3D));
    // A streamed sound's loop flag follows the voice's loop bits.
    if (voice->sound != nullptr && voice->sound->isStream)
        voice->sound->streamLoop.store((voice->mode & (kModeLoopNormal | kModeLoopBidi)) != 0);
    return kResultOK;
}

Result Channel::getMode(Mode* mode)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(mode, voice->mode);
}

Result Channel::setChannelGroup(ChannelGroup* group)
{
    MIRUX_SOUND_VOICE(voice);
    // A null group means the master group; re-attaching is skipped when the voice is already
    // there, so its connections and counts are untouched.
    GroupImpl* target = voice->system->master;
    if (group != nullptr)
    {
        target = static_cast<GroupImpl*>(HandleResolve(HandleOf(group), kHandleGroup));
        if (target == nullptr)
            return kResultInvalidHandle;
    }
    if (target != voice->group)
        AttachVoiceToGroup(voice, target);
    return kResultOK;
}

Result Channel::getChannelGroup(ChannelGroup** group)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(group, voice->group != nullptr ? HandleAs<ChannelGroup>(voice->group->handle) : nullptr);
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    MIRUX_SOUND_VOICE(voice);
    // Kept for a 2-D voice too: it counts once the voice is switched to 3-D.
    if (position != nullptr)
    {
        if (!std::isfinite(position->x) || !std::isfinite(position->y) || !std::isfinite(position->z))
            return kResultInvalidFloat;
        voice->position3D = *position;
    }
    if (velocity != nullptr)
    {
        if (!std::isfinite(velocity->x) || !std::isfinite(velocity->y) || !std::isfinite(velocity->z))
            return kResultInvalidFloat;
        voice->velocity3D = *velocity;
    }
    return kResultOK;
}

Result Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    MIRUX_SOUND_VOICE(voice);
    if (position != nullptr)
        *position = voice->position3D;
    if (velocity != nullptr)
        *velocity = voice->velocity3D;
    return kResultOK;
}

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    MIRUX_SOUND_VOICE(voice);
    if (IsBad(minDistance) || IsBad(maxDistance))
        return kResultInvalidFloat;
    // Negative or inverted ranges are rejected, not clamped; equal min and max are allowed.
    if (minDistance < 0.0f || maxDistance < minDistance)
        return kResultInvalidParam;
    voice->minDistance = minDistance;
    voice->maxDistance = maxDistance;
    return kResultOK;
}

Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    MIRUX_SOUND_VOICE(voice);
    if (minDistance != nullptr)
        *minDistance = voice->minDistance;
    if (maxDistance != nullptr)
        *maxDistance = voice->maxDistance;
    return kResultOK;
}

Result Channel::set3DPanLevel(float level)
{
    MIRUX_SOUND_VOICE(voice);
    return SetClamped(voice->panLevel, level, 0.0f, 1.0f);
}

Result Channel::get3DPanLevel(float* level)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(level, voice->panLevel);
}

Result Channel::set3DSpread(float angle)
{
    MIRUX_SOUND_VOICE(voice);
    return SetClamped(voice->spread, angle, 0.0f, 360.0f);
}

Result Channel::get3DSpread(float* angle)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(angle, voice->spread);
}

Result Channel::set3DConeOrientation(const Vector* orientation)
{
    MIRUX_SOUND_VOICE(voice);
    // Unlike set3DAttributes, a null argument here is an error.
    if (orientation == nullptr)
        return kResultInvalidParam;
    voice->coneOrientation = *orientation;
    return kResultOK;
}

Result Channel::get3DConeOrientation(Vector* orientation)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(orientation, voice->coneOrientation);
}

Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
{
    MIRUX_SOUND_VOICE(voice);
    if (properties == nullptr)
        return kResultInvalidParam;
    voice->reverb = *properties;
    return kResultOK;
}

Result Channel::getReverbProperties(ReverbChannelProperties* properties)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(properties, voice->reverb);
}

Result Channel::setCallback(ChannelCallback callback)
{
    MIRUX_SOUND_VOICE(voice);
    voice->callback = callback;
    return kResultOK;
}

Result Channel::isPlaying(bool* playing)
{
    MIRUX_SOUND_VOICE(voice);
    // A retired voice still resolves until it is freed, and reports not playing.
    return CopyOut(playing, !voice->retired && !voice->ended);
}

Result Channel::isVirtual(bool* isVirtual)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(isVirtual, voice->isVirtual);
}

Result Channel::getAudibility(float* audibility)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(audibility, voice->audibility);
}

Result Channel::getCurrentSound(Sound** sound)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(sound, voice->sound != nullptr ? HandleAs<Sound>(voice->sound->handle) : nullptr);
}

Result Channel::getIndex(int* index)
{
    MIRUX_SOUND_VOICE(voice);
    return CopyOut(index, static_cast<int>(voice->index));
}

Result Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    MIRUX_SOUND_VOICE(voice);
    return AddToChain(voice->unit, nullptr, voice, dsp, connection);
}

Result Channel::getDSPHead(DSP** dsp)
{
    MIRUX_SOUND_VOICE(voice);
    // The head is the same chain head that AttachVoiceToGroup connects under the group fader.
    return CopyOut(dsp, HandleAs<DSP>(ChainHead(voice->unit, nullptr, voice)->handle));
}

// Read by the rolloff and end callbacks; no lock.
Result Channel::setUserData(void* userData)
{
    VoiceImpl* voice = ResolveVoice(this);
    if (voice == nullptr)
        return kResultInvalidHandle;
    voice->userData = userData;
    return kResultOK;
}

Result Channel::getUserData(void** userData)
{
    VoiceImpl* voice = ResolveVoice(this);
    if (voice == nullptr)
        return kResultInvalidHandle;
    return CopyOut(userData, voice->userData);
}
}
