/*
 * Builds and maintains the tree of mixing groups on top of the DSP graph: each group owns a fader
 * unit, and attaching a group connects the top of its effect chain into the parent's fader. Each
 * group keeps vectors of child groups and voices plus atomic mirrors of their sizes and of its
 * whole-tree voice count, so every change to those vectors must be followed by SyncGroupCounts or
 * AddTreeVoices. Most public methods resolve the handle and hold the system mutex for the whole
 * call; the count getters and audibility factor read atomics without it. Release unlinks
 * everything under the lock and frees memory only after a mixer block has passed.
 */
#include "Platform/SoundSystem/ChannelGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Platform/SoundSystem/Channel.h"
#include "Platform/SoundSystem/DSPConnection.h"
#include "Platform/SoundSystem/SoundMemory.h"
#include "Platform/SoundSystem/SoundSystemImpl.h"

namespace SoundSystem
{
namespace Detail
{
// Master groups feed the system root directly with mix 1; every other new group starts under the
// master group, so it is never left unconnected.
GroupImpl* CreateGroupImpl(SystemImpl* system, const char* name, bool master)
{
    GroupImpl* group = KitNew<GroupImpl>();
    if (group == nullptr)
        return nullptr;
    group->system = system;
    // A null name is stored as an empty string, so getName always has a string to copy.
    group->name = name != nullptr ? name : "";
    group->isMaster = master;
    group->fader = CreateDSPImpl(system, kRoleFader);
    group->fader->faderOf = group;
    group->handle = HandleCreate(kHandleGroup, group);
    system->groups.push_back(group);
    if (master)
        Connect(system->root, group->fader, 1.0f, nullptr);
    else
        AttachGroup(system->master, group);
    return group;
}

// Mirrors the vector sizes into atomics that getNumGroups and getNumChannels read without the
// lock; call after any change to children or voices.
void SyncGroupCounts(GroupImpl* group)
{
    group->childCount.store(static_cast<int>(group->children.size()), std::memory_order_relaxed);
    group->voiceCount.store(static_cast<int>(group->voices.size()), std::memory_order_relaxed);
}

// Applies delta to the group and every ancestor up to the root; adding a voice to C under B under
// master raises all three tree counts by 1.
void AddTreeVoices(GroupImpl* group, int delta)
{
    if (delta == 0)
        return;
    for (; group != nullptr; group = group->parent)
        group->treeVoiceCount.store(group->treeVoiceCount.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

namespace
{
// Only the parent chain loses the child's tree count; the child keeps its own, e.g. a child
// holding 3 voices lowers its parent and every ancestor by 3.
void RemoveFromParent(GroupImpl* child)
{
    if (child->parent == nullptr)
        return;
    std::vector<GroupImpl*>& siblings = child->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    SyncGroupCounts(child->parent);
    AddTreeVoices(child->parent, -child->treeVoiceCount.load(std::memory_order_relaxed));
}
}

// Also used to re-parent: the group leaves its old parent first, and attaching to the same parent
// moves it to the end of the child list.
void AttachGroup(GroupImpl* parent, GroupImpl* child)
{
    const int treeVoices = child->treeVoiceCount.load(std::memory_order_relaxed);
    RemoveFromParent(child);
    // The head is the topmost effect above the fader, or the fader itself; only its outputs are
    // cut, so voices and child groups feeding the fader stay connected.
    DSPImpl* head = ChainHead(child->fader, child, nullptr);
    DisconnectAll(head, false, true);
    Connect(parent->fader, head, 1.0f, nullptr);
    child->parent = parent;
    parent->children.push_back(child);
    SyncGroupCounts(parent);
    // Restores the count subtracted by RemoveFromParent, now along the new parent's ancestor
    // chain.
    AddTreeVoices(parent, treeVoices);
}

// Unlinks the group but frees neither it nor its fader; the caller does that once the mixer can no
// longer be using them.
void DestroyGroupImpl(GroupImpl* group)
{
    SystemImpl* system = group->system;
    // The loop ends only because each move takes the voice off this group's list; voices and
    // children all go to the master group.
    while (!group->voices.empty())
        AttachVoiceToGroup(group->voices.back(), system->master);
    while (!group->children.empty())
        AttachGroup(system->master, group->children.back());
    // Its voices and child groups have left, so its tree count is zero here.
    RemoveFromParent(group);
    // Strips the group's effect chain so those units become free for AddToChain again, before the
    // fader they sat on is destroyed.
    DetachChain(group->fader, group, nullptr);
    DestroyDSPImpl(group->fader);
    HandleDestroy(group->handle);
    system->groups.erase(std::remove(system->groups.begin(), system->groups.end(), group), system->groups.end());
}
}

using namespace Detail;

namespace
{
// Returns null for a stale handle or one of another kind, which the callers turn into
// kResultInvalidHandle.
GroupImpl* ResolveGroup(const ChannelGroup* group)
{
    return static_cast<GroupImpl*>(HandleResolve(HandleOf(group), kHandleGroup));
}

// The guard is named so it holds the system mutex to the end of the calling function.
#define MIRUX_SOUND_GROUP(name)                              \
    GroupImpl* name = ResolveGroup(this);                    \
    if (name == nullptr)                                     \
        return kResultInvalidHandle;                         \
    std::unique_lock<std::mutex> guard(name->system->lock)

// Rejects NaN and both infinities.
Result CheckFloat(float value)
{
    return std::isfinite(value) ? kResultOK : kResultInvalidFloat;
}

// Clamps negatives to zero, e.g. -0.5 is stored as 0 and 2.0 as 2.0; a non-finite value leaves the
// field unchanged.
Result SetNonNegative(float& field, float value)
{
    const Result result = CheckFloat(value);
    if (result == kResultOK)
        field = value < 0.0f ? 0.0f : value;
    return result;
}
}

Result ChannelGroup::release()
{
    MIRUX_SOUND_GROUP(group);
    if (group->isMaster)
        return kResultBadCommand;
    // System and fader are saved because they are still needed after DestroyGroupImpl has unlinked
    // the group.
    SystemImpl* system = group->system;
    DSPImpl* fader = group->fader;
    DestroyGroupImpl(group);
    // Memory is freed only after WaitForBlock, since a block being mixed may still reach the
    // fader.
    WaitForBlock(system, guard);
    FreeDSPImpl(fader);
    KitDelete(group);
    return kResultOK;
}

Result ChannelGroup::getSystemObject(System** system)
{
    MIRUX_SOUND_GROUP(group);
    return CopyOut(system, HandleAs<System>(group->system->handle));
}

Result ChannelGroup::addGroup(ChannelGroup* child)
{
    MIRUX_SOUND_GROUP(group);
    GroupImpl* other = ResolveGroup(child);
    if (other == nullptr)
        return kResultInvalidHandle;
    if (other == group || other->isMaster || other->system != group->system)
        return kResultInvalidParam;
    // Walks up from this group; finding the new child among its ancestors means attaching would
    // form a cycle, e.g. with master > A > B, B.addGroup(A) fails.
    for (GroupImpl* up = group; up != nullptr; up = up->parent)
        if (up == other)
            return kResultDSPConnection;
    AttachGroup(group, other);
    return kResultOK;
}

Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    MIRUX_SOUND_GROUP(group);
    // A null voice marks the unit as part of this group's chain, placed above the current head.
    return AddToChain(group->fader, group, nullptr, dsp, connection);
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    MIRUX_SOUND_GROUP(group);
    return CopyOut(dsp, HandleAs<DSP>(ChainHead(group->fader, group, nullptr)->handle));
}

Result ChannelGroup::setVolume(float volume)
{
    MIRUX_SOUND_GROUP(group);
    return SetNonNegative(group->volume, volume);
}

Result ChannelGroup::getVolume(float* volume)
{
    MIRUX_SOUND_GROUP(group);
    return CopyOut(volume, group->volume);
}

Result ChannelGroup::setPitch(float pitch)
{
    MIRUX_SOUND_GROUP(group);
    return SetNonNegative(group->pitch, pitch);
}

Result ChannelGroup::getPitch(float* pitch)
{
    MIRUX_SOUND_GROUP(group);
    return CopyOut(pitch, group->pitch);
}

Result ChannelGroup::setMute(bool mute)
{
    MIRUX_SOUND_GROUP(group);
    group->mute = mute;
    return kResultOK;
}

Result ChannelGroup::getMute(bool* mute)
{
    MIRUX_SOUND_GROUP(group);
    return CopyOut(mute, group->mute);
}

Result ChannelGroup::setPaused(bool paused)
{
    MIRUX_SOUND_GROUP(group);
    group->paused = paused;
    return kResultOK;
}

Result ChannelGroup::getPaused(bool* paused)
{
    MIRUX_SOUND_GROUP(group);
    return CopyOut(paused, group->paused);
}

// Takes no lock: the factor is an atomic, and negatives clamp to zero.
Result ChannelGroup::setAudibilityFactor(float factor)
{
    GroupImpl* group = ResolveGroup(this);
    if (group == nullptr)
        return kResultInvalidHandle;
    if (CheckFloat(factor) != kResultOK)
        return kResultInvalidFloat;
    group->audibilityFactor.store(factor < 0.0f ? 0.0f : factor, std::memory_order_relaxed);
    return kResultOK;
}

Result ChannelGroup::getAudibilityFactor(float* factor)
{
    const GroupImpl* group = ResolveGroup(this);
    if (group == nullptr)
        return kResultInvalidHandle;
    return CopyOut(factor, group->audibilityFactor.load(std::memory_order_relaxed));
}

Result ChannelGroup::stop()
{
    // Handles are gathered under the lock and stopped after it is released, since each stop may
    // run an end callback before returning.
    std::vector<Channel*> voices;
    {
        MIRUX_SOUND_GROUP(group);
        // Iterative depth-first walk over the group and every group below it.
        std::vector<GroupImpl*> pending(1, group);
        while (!pending.empty())
        {
            GroupImpl* current = pending.back();
            pending.pop_back();
            for (VoiceImpl* voice : current->voices)
                voices.push_back(HandleAs<Channel>(voice->handle));
            pending.insert(pending.end(), current->children.begin(), current->children.end());
        }
    }
    for (Channel* channel : voices)
        channel->stop();
    return kResultOK;
}

Result ChannelGroup::getParentGroup(ChannelGroup** parent)
{
    MIRUX_SOUND_GROUP(group);
    return CopyOut(parent, group->parent != nullptr ? HandleAs<ChannelGroup>(group->parent->handle) : nullptr);
}

Result ChannelGroup::getNumGroups(int* numGroups)
{
    const GroupImpl* group = ResolveGroup(this);
    if (group == nullptr)
        return kResultInvalidHandle;
    return CopyOut(numGroups, group->childCount.load(std::memory_order_relaxed));
}

Result ChannelGroup::getGroup(int index, ChannelGroup** child)
{
    MIRUX_SOUND_GROUP(group);
    // Null output or an index outside the current child list gives kResultInvalidParam.
    if (child == nullptr || index < 0 || index >= static_cast<int>(group->children.size()))
        return kResultInvalidParam;
    *child = HandleAs<ChannelGroup>(group->children[index]->handle);
    return kResultOK;
}

Result ChannelGroup::getNumChannels(int* numChannels)
{
    const GroupImpl* group = ResolveGroup(this);
    if (group == nullptr)
        return kResultInvalidHandle;
    return CopyOut(numChannels, group->voiceCount.load(std::memory_order_relaxed));
}

Result ChannelGroup::getNumChannelsInTree(int* numChannels)
{
    const GroupImpl* group = ResolveGroup(this);
    if (group == nullptr)
        return kResultInvalidHandle;
    return CopyOut(numChannels, group->treeVoiceCount.load(std::memory_order_relaxed));
}

Result ChannelGroup::getChannel(int index, Channel** channel)
{
    MIRUX_SOUND_GROUP(group);
    if (channel == nullptr || index < 0 || index >= static_cast<int>(group->voices.size()))
        return kResultInvalidParam;
    *channel = HandleAs<Channel>(group->voices[index]->handle);
    return kResultOK;
}

Result ChannelGroup::getName(char* name, int nameLength)
{
    MIRUX_SOUND_GROUP(group);
    if (name == nullptr || nameLength <= 0)
        return kResultInvalidParam;
    // Truncates to nameLength - 1 characters plus the terminator, e.g. "Music" with nameLength 4
    // becomes "Mus".
    std::snprintf(name, static_cast<size_t>(nameLength), "%s", group->name.c_str());
    return kResultOK;
}

Result ChannelGroup::setUserData(void* userData)
{
    MIRUX_SOUND_GROUP(group);
    group->userData = userData;
    return kResultOK;
}

Result ChannelGroup::getUserData(void** userData)
{
    MIRUX_SOUND_GROUP(group);
    return CopyOut(userData, group->userData);
}
}
