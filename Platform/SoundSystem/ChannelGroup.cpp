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
GroupImpl* CreateGroupImpl(SystemImpl* system, const char* name, bool master)
{
    GroupImpl* group = KitNew<GroupImpl>();
    if (group == nullptr)
        return nullptr;
    group->system = system;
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

void SyncGroupCounts(GroupImpl* group)
{
    group->childCount.store(static_cast<int>(group->children.size()), std::memory_order_relaxed);
    group->voiceCount.store(static_cast<int>(group->voices.size()), std::memory_order_relaxed);
}

void AddTreeVoices(GroupImpl* group, int delta)
{
    if (delta == 0)
        return;
    for (; group != nullptr; group = group->parent)
        group->treeVoiceCount.store(group->treeVoiceCount.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

void AttachGroup(GroupImpl* parent, GroupImpl* child)
{
    const int treeVoices = child->treeVoiceCount.load(std::memory_order_relaxed);
    if (child->parent != nullptr)
    {
        std::vector<GroupImpl*>& siblings = child->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
        SyncGroupCounts(child->parent);
        AddTreeVoices(child->parent, -treeVoices);
    }
    DSPImpl* head = ChainHead(child->fader, child, nullptr);
    DisconnectAll(head, false, true);
    Connect(parent->fader, head, 1.0f, nullptr);
    child->parent = parent;
    parent->children.push_back(child);
    SyncGroupCounts(parent);
    AddTreeVoices(parent, treeVoices);
}

void DestroyGroupImpl(GroupImpl* group)
{
    SystemImpl* system = group->system;
    while (!group->voices.empty())
        AttachVoiceToGroup(group->voices.back(), system->master);
    while (!group->children.empty())
        AttachGroup(system->master, group->children.back());
    if (group->parent != nullptr)
    {
        std::vector<GroupImpl*>& siblings = group->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
        SyncGroupCounts(group->parent);
    }
    // Units added to the group stay alive (their owners release them) but
    // leave the tree with it.
    DSPImpl* unit = ChainHead(group->fader, group, nullptr);
    while (unit != group->fader)
    {
        DSPImpl* below = unit->inputs.empty() ? group->fader : unit->inputs[0]->input;
        DisconnectAll(unit, true, true);
        unit->chainGroup = nullptr;
        unit = below;
    }
    DestroyDSPImpl(group->fader);
    HandleDestroy(group->handle);
    system->groups.erase(std::remove(system->groups.begin(), system->groups.end(), group), system->groups.end());
}
}

using namespace Detail;

namespace
{
GroupImpl* ResolveGroup(const ChannelGroup* group)
{
    return static_cast<GroupImpl*>(HandleResolve(HandleOf(group), kHandleGroup));
}

#define MIRUX_SOUND_GROUP(name)                              \
    GroupImpl* name = ResolveGroup(this);                    \
    if (name == nullptr)                                     \
        return kResultInvalidHandle;                         \
    std::unique_lock<std::mutex> guard(name->system->lock)

Result CheckFloat(float value)
{
    return std::isfinite(value) ? kResultOK : kResultInvalidFloat;
}
}

Result ChannelGroup::release()
{
    MIRUX_SOUND_GROUP(group);
    if (group->isMaster)
        return kResultBadCommand;
    SystemImpl* system = group->system;
    DSPImpl* fader = group->fader;
    DestroyGroupImpl(group);
    WaitForBlock(system, guard);
    FreeDSPImpl(fader);
    KitDelete(group);
    return kResultOK;
}

Result ChannelGroup::getSystemObject(System** system)
{
    MIRUX_SOUND_GROUP(group);
    if (system == nullptr)
        return kResultInvalidParam;
    *system = HandleAs<System>(group->system->handle);
    return kResultOK;
}

Result ChannelGroup::addGroup(ChannelGroup* child)
{
    MIRUX_SOUND_GROUP(group);
    GroupImpl* other = ResolveGroup(child);
    if (other == nullptr)
        return kResultInvalidHandle;
    if (other == group || other->isMaster || other->system != group->system)
        return kResultInvalidParam;
    for (GroupImpl* up = group; up != nullptr; up = up->parent)
        if (up == other)
            return kResultDSPConnection;
    AttachGroup(group, other);
    return kResultOK;
}

Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    MIRUX_SOUND_GROUP(group);
    DSPImpl* unit = static_cast<DSPImpl*>(HandleResolve(HandleOf(dsp), kHandleDSP));
    if (unit == nullptr)
        return kResultInvalidHandle;
    if (unit->role != kRoleEffect || unit->system != group->system)
        return kResultInvalidParam;
    if (!unit->outputs.empty() || !unit->inputs.empty() || unit->chainGroup != nullptr || unit->chainVoice != nullptr)
        return kResultDSPInUse;
    DSPImpl* head = ChainHead(group->fader, group, nullptr);
    InsertAbove(head, unit);
    unit->chainGroup = group;
    if (connection != nullptr)
        *connection = HandleAs<DSPConnection>(unit->inputs[0]->handle);
    return kResultOK;
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    MIRUX_SOUND_GROUP(group);
    if (dsp == nullptr)
        return kResultInvalidParam;
    *dsp = HandleAs<DSP>(ChainHead(group->fader, group, nullptr)->handle);
    return kResultOK;
}

Result ChannelGroup::setVolume(float volume)
{
    MIRUX_SOUND_GROUP(group);
    if (CheckFloat(volume) != kResultOK)
        return kResultInvalidFloat;
    group->volume = volume < 0.0f ? 0.0f : volume;
    return kResultOK;
}

Result ChannelGroup::getVolume(float* volume)
{
    MIRUX_SOUND_GROUP(group);
    if (volume == nullptr)
        return kResultInvalidParam;
    *volume = group->volume;
    return kResultOK;
}

Result ChannelGroup::setPitch(float pitch)
{
    MIRUX_SOUND_GROUP(group);
    if (CheckFloat(pitch) != kResultOK)
        return kResultInvalidFloat;
    group->pitch = pitch < 0.0f ? 0.0f : pitch;
    return kResultOK;
}

Result ChannelGroup::getPitch(float* pitch)
{
    MIRUX_SOUND_GROUP(group);
    if (pitch == nullptr)
        return kResultInvalidParam;
    *pitch = group->pitch;
    return kResultOK;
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
    if (mute == nullptr)
        return kResultInvalidParam;
    *mute = group->mute;
    return kResultOK;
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
    if (paused == nullptr)
        return kResultInvalidParam;
    *paused = group->paused;
    return kResultOK;
}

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
    if (factor == nullptr)
        return kResultInvalidParam;
    *factor = group->audibilityFactor.load(std::memory_order_relaxed);
    return kResultOK;
}

Result ChannelGroup::stop()
{
    std::vector<Channel*> voices;
    {
        MIRUX_SOUND_GROUP(group);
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
    if (parent == nullptr)
        return kResultInvalidParam;
    *parent = group->parent != nullptr ? HandleAs<ChannelGroup>(group->parent->handle) : nullptr;
    return kResultOK;
}

Result ChannelGroup::getNumGroups(int* numGroups)
{
    const GroupImpl* group = ResolveGroup(this);
    if (group == nullptr)
        return kResultInvalidHandle;
    if (numGroups == nullptr)
        return kResultInvalidParam;
    *numGroups = group->childCount.load(std::memory_order_relaxed);
    return kResultOK;
}

Result ChannelGroup::getGroup(int index, ChannelGroup** child)
{
    MIRUX_SOUND_GROUP(group);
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
    if (numChannels == nullptr)
        return kResultInvalidParam;
    *numChannels = group->voiceCount.load(std::memory_order_relaxed);
    return kResultOK;
}

Result ChannelGroup::getNumChannelsInTree(int* numChannels)
{
    const GroupImpl* group = ResolveGroup(this);
    if (group == nullptr)
        return kResultInvalidHandle;
    if (numChannels == nullptr)
        return kResultInvalidParam;
    *numChannels = group->treeVoiceCount.load(std::memory_order_relaxed);
    return kResultOK;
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
    if (userData == nullptr)
        return kResultInvalidParam;
    *userData = group->userData;
    return kResultOK;
}
}
