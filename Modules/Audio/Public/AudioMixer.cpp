/*
 * Implements the mixer asset. Serialization reads or writes its constant data, EnsureRuntime
 * builds a runtime on that data the first time sound is needed, and the release methods tear both
 * down, runtime first, because destroying a runtime needs the constant. The script-facing
 * operations (exposed floats, snapshots, group lookups) share one gate, HasRuntimeToUse. It
 * answers false quietly without a running audio manager and logs when the runtime cannot be built.
 * m_Constant, m_ConstantValid and m_Runtime are the shared state, and EnsureRuntime builds a
 * runtime only over a constant whose check passed.
 */
#include "Modules/Audio/Public/AudioMixer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"

Type AudioMixer::s_TypeRecord;

namespace
{
// The manager when audio runs; null when it is disabled or absent, which
// every runtime operation answers silently.
AudioManager* GetRunningAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager : nullptr;
}

void LogNotInitialized()
{
    ErrorString("Mixer is not initialized");
}
}

// The defaults match Reset: a suspend threshold of -80 with suspension enabled. Constant and
// runtime start absent, so a read or the first use creates them.
AudioMixer::AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Snapshots(kMemDynamicArray)
    , m_SuspendThreshold(-80.0f)
    , m_EnableSuspend(true)
    , m_UpdateMode(kUpdateModeNormal)
    , m_Allocator(label)
    , m_Constant(nullptr)
    , m_ConstantValid(false)
    , m_Runtime(nullptr)
    , m_MixerListLink(this)
{
}

AudioMixer::~AudioMixer()
{
    // The clean-up has normally released both through the manager.
    if (m_Runtime != nullptr)
    {
        AudioManager* manager = GetAudioManagerPtr();
        ReleaseRuntime(manager != nullptr ? manager->GetFMODSystem() : nullptr);
    }
    // The constant goes after the runtime because ReleaseRuntime needs *m_Constant and does
    // nothing once the constant is gone.
    ReleaseConstant();
}

void AudioMixer::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioMixer>("AudioMixer", "", kClassID, kTypeNoFlags));
}

void AudioMixer::MainThreadCleanup()
{
    // With a manager, its UnloadMixer does the release; otherwise the mixer drops runtime and
    // constant itself, in that order.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->UnloadMixer(this);
    else
    {
        ReleaseRuntime(nullptr);
        ReleaseConstant();
    }
    // Unlinking here means the manager's mixer list no longer reaches this mixer once the base
    // cleanup runs.
    m_MixerListLink.Unlink();
    Super::MainThreadCleanup();
}

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The base class finishes loading before the mixer is handed to the manager; the runtime is
    // built later, on first use.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddMixer(this);
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    // A start snapshot that no longer resolves falls back to the first listed snapshot, or to a
    // null reference when the list is empty; GetSnapshotIndex then maps null to index 0.
    if (m_StartSnapshot.Dereference() == nullptr)
        m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots[0];
}

void AudioMixer::Reset()
{
    Super::Reset();
    // Only the suspend settings return to their defaults; groups, snapshots and update mode keep
    // their values.
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    // Field order and the Align calls fix the serialized layout, so reading and writing must
    // follow this same sequence.
    Super::Transfer(transfer);
    TRANSFER(m_OutputGroup);
    TRANSFER(m_MasterGroup);
    TRANSFER(m_Snapshots);
    transfer.Align();
    TRANSFER(m_StartSnapshot);
    TRANSFER(m_SuspendThreshold);
    TRANSFER(m_EnableSuspend);
    transfer.Align();
    TRANSFER(m_UpdateMode);
    transfer.Align();
    // The constant data holds no object references.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        TransferConstant(transfer);
}

template<class TransferFunction>
void AudioMixer::TransferConstant(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
    {
        // The type tree is described with an empty record, so no constant is created just to
        // describe the layout.
        AudioMixerConstant empty;
        transfer.Transfer(empty, "m_MixerConstant");
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // A read replaces whatever the mixer had; its runtime stood on the old data.
        if (m_Runtime != nullptr)
        {
            AudioManager* manager = GetAudioManagerPtr();
            ReleaseRuntime(manager != nullptr ? manager->GetFMODSystem() : nullptr);
        }
        ReleaseConstant();
        // The new record comes from the mixer's own allocator; if it cannot be made, the mixer
        // keeps no constant and EnsureRuntime later tries GenerateConstant.
        m_Constant = CreateAudioMixerConstant(m_Allocator);
        if (m_Constant == nullptr)
            return;
        {
            // m_Allocator is held as the transfer allocator while the record is read, the same
            // allocator DestroyAudioMixerConstant later frees it with.
            motion::memory::TransferAllocatorScope scope(m_Allocator);
            transfer.Transfer(*m_Constant, "m_MixerConstant");
        }
        // Validating at once sets m_ConstantValid for the new data before any runtime can be built
        // on it.
        CheckConstant();
    }
    else
    {
        AudioMixerConstant* constant = m_Constant;
        // When writing, the constant is generated on demand and kept in m_Constant; the base
        // GenerateConstant returns null, so a mixer with no read data takes the error path.
        if (constant == nullptr)
            constant = m_Constant = GenerateConstant();
        if (constant != nullptr)
        {
            transfer.Transfer(*constant, "m_MixerConstant");
            return;
        }
        ErrorString(FormatString("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName()).c_str());
        // An empty record is still written so that the stream keeps its layout.
        AudioMixerConstant empty;
        transfer.Transfer(empty, "m_MixerConstant");
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)

void AudioMixer::CheckConstant()
{
    core::string error;
    // Validity needs both a record and a passing check; a null record clears the flag without
    // logging.
    m_ConstantValid = m_Constant != nullptr && CheckAudioMixerConstant(*m_Constant, error);
    if (m_Constant != nullptr && !m_ConstantValid)
        ErrorStringObject(FormatString("AudioMixer %s: %s", GetName(), error.c_str()).c_str(), GetInstanceID());
}

bool AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    // The old runtime stood on the old data, so it goes first; the mixer takes ownership of
    // `constant`, and the return says whether it passed its check.
    if (m_Runtime != nullptr)
    {
        AudioManager* manager = GetAudioManagerPtr();
        ReleaseRuntime(manager != nullptr ? manager->GetFMODSystem() : nullptr);
    }
    ReleaseConstant();
    m_Constant = constant;
    CheckConstant();
    return m_ConstantValid;
}

void AudioMixer::ReleaseRuntime(SoundSystem::System* system)
{
    // Destruction uses the constant together with the runtime, so both must be present.
    if (m_Runtime == nullptr || m_Constant == nullptr)
        return;
    DestroyAudioMixerRuntime(m_Runtime, *m_Constant, system, m_Allocator);
    m_Runtime = nullptr;
}

void AudioMixer::ReleaseConstant()
{
    if (m_Constant == nullptr)
        return;
    DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
    // The flag follows the record, so no runtime can be built until new data arrives.
    m_ConstantValid = false;
}

SoundSystem::ChannelGroup* AudioMixer::GetMasterChannelGroup() const
{
    // Runtime group index 0 is returned as the master channel group; there is none before a
    // runtime exists.
    return m_Runtime != nullptr ? m_Runtime->groupChannelGroups[0] : nullptr;
}

AudioMixer* AudioMixer::GetOutputMixer() const
{
    // Resolving the PPtr gives null for an unset or missing output group.
    AudioMixerGroup* group = m_OutputGroup;
    return group != nullptr ? group->GetAudioMixer() : nullptr;
}

bool AudioMixer::OutputsInto(const AudioMixer& mixer) const
{
    AudioMixerGroup* group = m_OutputGroup;
    return group != nullptr && group->m_AudioMixer.GetInstanceID() == mixer.GetInstanceID();
}

// --- The mixer's own operations ----------------------------------------------

bool AudioMixer::HasRuntimeToUse()
{
    // The two failures differ: without a running manager the method returns quietly, while a
    // failed build logs.
    if (GetRunningAudioManager() == nullptr)
        return false;
    if (!EnsureRuntime())
    {
        LogNotInitialized();
        return false;
    }
    return true;
}

int AudioMixer::FindExposedName(const char* name)
{
    const int index = FindExposedParameter(*m_Constant, name);
    // Callers stop on a negative index before they touch the runtime.
    if (index < 0)
        WarningStringObject(FormatString("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
    return index;
}

void AudioMixer::OnSnapshotChanged(const PPtr<AudioMixerSnapshot>&)
{
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (!HasRuntimeToUse())
        return false;
    // This check runs after the runtime is built, so a refusal still leaves the runtime in place.
    if (!CanChangeValues())
        return false;
    const int index = FindExposedName(name);
    if (index < 0)
        return false;
    // The index is non-negative here, so the cast to uint32_t keeps its value.
    SetExposedOverride(*m_Runtime, uint32_t(index), value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    // Unlike SetFloat, clearing does not consult CanChangeValues.
    if (!HasRuntimeToUse())
        return false;
    const int index = FindExposedName(name);
    if (index < 0)
        return false;
    ClearExposedOverride(*m_Runtime, uint32_t(index));
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    // A null out-pointer fails before any runtime work is done.
    if (value == nullptr || !HasRuntimeToUse())
        return false;
    const int index = FindExposedName(name);
    if (index < 0)
        return false;
    const float found = GetExposedValue(*m_Runtime, uint32_t(index));
    // A value of negative infinity is reported as failure and leaves *value untouched.
    if (found == -std::numeric_limits<float>::infinity())
        return false;
    *value = found;
    return true;
}

bool AudioMixer::CanChangeValues() const
{
    // The base mixer always allows changes; SetFloat and TransitionToSnapshot consult this.
    return true;
}

void AudioMixer::OnLiveChange()
{
}

int AudioMixer::GetStartSnapshotIndex()
{
    // The start snapshot is resolved through the constant's snapshot names; a missing one gives
    // index 0.
    return GetSnapshotIndex(m_StartSnapshot);
}

void AudioMixer::OnRuntimeCreated()
{
}

void AudioMixer::ResetToStartSnapshot()
{
    // Overrides are cleared before the snapshot is set, so the start snapshot's values are not
    // masked by script overrides; UpdateMixer is then called directly for this mixer with 0.0f.
    if (m_Runtime != nullptr)
        ClearExposedOverrides(*m_Constant, *m_Runtime);
    SetCurrentSnapshot(m_StartSnapshot);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->UpdateMixer(this, 0.0f);
}

void AudioMixer::ClearAllFloats()
{
    if (m_Runtime != nullptr)
        ClearExposedOverrides(*m_Constant, *m_Runtime);
}

AudioMixerConstant* AudioMixer::GenerateConstant()
{
    // The base mixer has nothing to build from, so only data read by TransferConstant or given to
    // SetConstant can drive a runtime.
    return nullptr;
}

// --- Snapshots, groups and the runtime -----------------------------------------

int AudioMixer::GetSnapshotIndex(const AudioMixerSnapshot* snapshot)
{
    // A missing constant is generated lazily; when that fails, every snapshot maps to index 0.
    if (m_Constant == nullptr)
    {
        m_Constant = GenerateConstant();
        if (m_Constant == nullptr)
            return 0;
        CheckConstant();
    }
    // A reference that resolves to nothing (a mixer without snapshots) is the first snapshot.
    if (snapshot == nullptr)
        return 0;
    // Snapshots are matched by name, so a renamed snapshot object without new constant data logs
    // the error and gets index 0.
    const int index = FindSnapshotByName(*m_Constant, snapshot->GetName());
    if (index < 0)
    {
        ErrorString(FormatString("Snapshot name does not exist: %s", snapshot->GetName()).c_str());
        return 0;
    }
    return index;
}

void AudioMixer::SetCurrentSnapshot(const PPtr<AudioMixerSnapshot>& snapshot)
{
    if (!HasRuntimeToUse())
        return;
    // A time of 0.0f seconds switches at once, unlike TransitionToSnapshot; OnSnapshotChanged runs
    // only after the runtime has taken the snapshot.
    SetRuntimeSnapshot(*m_Runtime, GetSnapshotIndex(snapshot), 0.0f);
    OnSnapshotChanged(snapshot);
}

void AudioMixer::TransitionToSnapshot(const PPtr<AudioMixerSnapshot>& snapshot, float seconds)
{
    if (!HasRuntimeToUse())
        return;
    if (!CanChangeValues())
        return;
    SetRuntimeSnapshot(*m_Runtime, GetSnapshotIndex(snapshot), seconds);
    OnSnapshotChanged(snapshot);
}

bool AudioMixer::EnsureRuntime()
{
    // The checks run in order: running manager, existing runtime, constant (generated if needed),
    // then validity and the kit system. Each failure leaves m_Runtime null.
    AudioManager* manager = GetRunningAudioManager();
    if (manager == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_Constant == nullptr)
    {
        m_Constant = GenerateConstant();
        if (m_Constant == nullptr)
            return false;
        CheckConstant();
    }
    if (!m_ConstantValid || manager->GetFMODSystem() == nullptr)
        return false;
    // The runtime starts at the start snapshot's index, with suspension enabled or not according
    // to m_EnableSuspend.
    m_Runtime = CreateAudioMixerRuntime(*m_Constant, manager->GetFMODSystem(), m_Allocator, GetStartSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // OnRuntimeCreated runs before mute, solo and connection are applied, and the effect bypass
    // states are applied last.
    OnRuntimeCreated();
    ApplyMuteSoloAndConnect();
    ApplyEffectBypass();
    return true;
}

void AudioMixer::ApplyMuteSoloAndConnect()
{
    const AudioMixerConstant& constant = *m_Constant;
    // A single solo anywhere switches the whole mixer to solo rules: a group then stays unmuted
    // only if it or an ancestor is soloed. Without any solo, a group is muted if it or an ancestor
    // is muted.
    bool anySolo = false;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
        anySolo = anySolo || constant.groups[g].solo;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        // The checked tree reaches the master group from every group.
        bool marked = false;
        // Example: group 0 is the root, music 1 sits under 0, drums 2 under 1 and voice 3 under 0,
        // with music soloed. Drums walks 2, then 1, and is marked, so it stays unmuted; voice
        // walks 3, then 0, finds no solo and is muted.
        for (int32_t at = int32_t(g); at >= 0 && !marked; at = constant.groups[at].parentConstantIndex)
            marked = anySolo ? constant.groups[at].solo : constant.groups[at].mute;
        SetMixerGroupMuted(constant, *m_Runtime, g, anySolo ? !marked : marked);
    }
    AudioManager* manager = GetAudioManagerPtr();
    // The mixer this one feeds is built first, so its groups exist.
    if (AudioMixer* output = GetOutputMixer())
        manager->OnMixerAwake(output);
    manager->OnMixerAwake(this);
    manager->RerouteMixerTargets(this);
}

void AudioMixer::ApplyEffectBypass()
{
    // Before a runtime exists this does nothing; EnsureRuntime calls it right after building.
    if (m_Runtime != nullptr)
        ApplyEffectBypassStates(*m_Constant, *m_Runtime);
}

SoundSystem::ChannelGroup* AudioMixer::GetGroupChannelGroup(const MiruxGUID& groupID)
{
    if (!HasRuntimeToUse())
        return nullptr;
    return GetGroupChannelGroupByGUID(*m_Constant, *m_Runtime, groupID);
}

void AudioMixer::WakeOutputChain()
{
    if (GetRunningAudioManager() == nullptr)
        return;
    // Output chains may loop (A into B into A): each mixer wakes once.
    dynamic_array<AudioMixer*> visited(kMemTempAlloc);
    for (AudioMixer* mixer = this; mixer != nullptr; mixer = mixer->GetOutputMixer())
    {
        if (std::find(visited.begin(), visited.end(), mixer) != visited.end())
            return;
        visited.push_back(mixer);
        // Each downstream mixer is built if needed; a failure stops the walk, and the mixers after
        // it stay suspended.
        if (!mixer->EnsureRuntime())
        {
            LogNotInitialized();
            return;
        }
        SetMixerSuspended(*mixer->m_Runtime, false);
    }
}

void AudioMixer::FindMatchingGroups(const char* text, dynamic_array<int32_t>& out)
{
    // The output is cleared first, so a failed build returns an empty list.
    out.clear();
    if (!EnsureRuntime())
        return;
    dynamic_array<MiruxGUID> guids(kMemTempAlloc);
    // Path matching yields group GUIDs, and the tree walk below turns them into instance IDs of
    // live group objects.
    FindGroupsByPath(*m_Constant, text, guids);
    // Depth first from the master group object; a children list that loops
    // visits each group once.
    dynamic_array<AudioMixerGroup*> pending(kMemTempAlloc);
    dynamic_array<int32_t> visited(kMemTempAlloc);
    if (AudioMixerGroup* master = m_MasterGroup)
        pending.push_back(master);
    while (!pending.empty())
    {
        AudioMixerGroup* group = pending.back();
        pending.pop_back();
        if (std::find(visited.begin(), visited.end(), group->GetInstanceID()) != visited.end())
            continue;
        visited.push_back(group->GetInstanceID());
        // The GUIDs are compared byte by byte against each path match.
        for (const MiruxGUID& guid : guids)
            if (std::memcmp(guid.data, group->m_GroupID.data, sizeof(guid.data)) == 0)
                out.push_back(group->GetInstanceID());
        // Children are pushed in reverse so that popping visits them first to last; null children
        // are skipped.
        for (size_t i = group->m_Children.size(); i-- > 0;)
            if (AudioMixerGroup* child = group->m_Children[i])
                pending.push_back(child);
    }
}
