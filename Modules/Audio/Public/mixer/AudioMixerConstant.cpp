/*
 * Serializes the mixer's constant data as offset-pointer arrays, resizes and frees those arrays
 * through a caller's allocator, finds snapshots and exposed parameters by name hash, and checks
 * loaded data for consistency. Many arrays come in pairs that share one count, while each array
 * records its own length. TransferShared and ReplacePair keep counts and lengths in step, and
 * lookups bound their loops by the smaller of the two. CheckAudioMixerConstant first tests counts
 * against lengths, then indices against their ranges, and stores the first failure as text in
 * error.
 */
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// A single counted array: written with the length it has, read with the
// count stored.
template<class TransferFunction, class T>
void TransferCounted(TransferFunction& transfer, OffsetPtr<T>& array, uint32_t& count, const char* name)
{
    OffsetPtrArrayTransfer(transfer, array, count, name);
}

// One array of a pair that shares `count`. Writing writes the array with the
// length it really has; reading stores the count read into the shared field
// (so the later array's is kept) and records the array's own length.
template<class TransferFunction, class T>
void TransferShared(TransferFunction& transfer, OffsetPtr<T>& array, uint32_t& count, uint32_t& length, const char* name)
{
    // Writing clamps to the shorter of count and length, so no element past the array is written.
    // For example, count 5 with a 3-element array writes 3. Reading takes the stored count as it
    // stands.
    uint32_t elements = TransferFunction::IsWriting() ? std::min(count, length) : count;
    OffsetPtrArrayTransfer(transfer, array, elements, name);
    if (TransferFunction::IsReading())
    {
        count = elements;
        // A null array after reading records length 0. For example, a pair read with count 4 whose
        // array comes back null gets length 0, and CheckLength then reports 0 below 4.
        length = array.IsNull() ? 0 : elements;
    }
}

template<class T>
bool ReplaceArray(OffsetPtr<T>& array, uint32_t oldLength, uint32_t count, motion::memory::Allocator& allocator)
{
    // The old elements are freed by their old length before allocating, so no old contents
    // survive. A count of 0 reports success without allocating. A failed allocation stores null
    // and reports false.
    FreeOffsetPtrElements(array, oldLength, allocator);
    if (count == 0)
        return true;
    T* elements = AllocateOffsetPtrElements<T>(count, allocator);
    array.Set(elements);
    return elements != nullptr;
}

bool ReplaceNames(OffsetPtr<char>& buffer, uint32_t& length, const char* bytes, uint32_t count, motion::memory::Allocator& allocator)
{
    // The length is zeroed right after the free, so a failed allocation leaves the buffer recorded
    // as empty rather than with a stale length. The bytes are copied only for a positive count, so
    // bytes goes unread for an empty set.
    FreeOffsetPtrElements(buffer, length, allocator);
    length = 0;
    if (!ReplaceArray(buffer, 0, count, allocator))
        return false;
    if (count > 0)
        std::memcpy(buffer.Get(), bytes, count);
    length = count;
    return true;
}

// Name number `index` of a buffer of zero-terminated names; only a name
// whose terminator lies inside the buffer counts.
const char* NameAt(const OffsetPtr<char>& buffer, uint32_t length, uint32_t index)
{
    const char* bytes = buffer.Get();
    if (bytes == nullptr)
        return nullptr;
    uint32_t start = 0;
    // Walks the buffer counting terminators. For example, bytes "a\0bc\0" with index 1 return the
    // pointer to "bc", while index 2 returns null because no third terminator lies within length.
    for (uint32_t i = 0; i < length; ++i)
    {
        if (bytes[i] != '\0')
            continue;
        if (index == 0)
            return bytes + start;
        --index;
        start = i + 1;
    }
    return nullptr;
}

uint32_t CountNames(const OffsetPtr<char>& buffer, uint32_t length)
{
    const char* bytes = buffer.Get();
    if (bytes == nullptr)
        return 0;
    // Only terminators are counted, so trailing bytes without one do not form a name;
    // CheckAudioMixerConstant compares this count against the group count and the plug-in name
    // numbers.
    return uint32_t(std::count(bytes, bytes + length, '\0'));
}
}

template<class TransferFunction>
void GroupConstant::Transfer(TransferFunction& transfer)
{
    // The order of these fields and the closing Align set the stream layout of each group record.
    TRANSFER(parentConstantIndex);
    TRANSFER(volumeIndex);
    TRANSFER(pitchIndex);
    TRANSFER(mute);
    TRANSFER(solo);
    TRANSFER(bypassEffects);
    transfer.Align();
}

template<class TransferFunction>
void EffectConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(type);
    TRANSFER(groupConstantIndex);
    TRANSFER(sendTargetEffectIndex);
    TRANSFER(wetMixLevelIndex);
    TRANSFER(prevEffectIndex);
    TRANSFER(bypass);
    transfer.Align();
    // parameterIndices comes after the Align and carries its own count, which is read back into
    // parameterCount.
    TransferCounted(transfer, parameterIndices, parameterCount, "parameterIndices");
}

template<class TransferFunction>
void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(nameHash);
    TransferCounted(transfer, values, valueCount, "values");
    // transitionTypes and transitionIndices share transitionCount, but each records its own
    // length, so the release and CheckLength work from what was really read.
    TransferShared(transfer, transitionTypes, transitionCount, transitionTypesLength, "transitionTypes");
    TransferShared(transfer, transitionIndices, transitionCount, transitionIndicesLength, "transitionIndices");
}

template<class TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    // The stream order is fixed here. Groups, effects, snapshots and exposed parameters each pair
    // two arrays under one count, while the three name buffers carry their own byte counts.
    TransferShared(transfer, groups, groupCount, groupsLength, "groups");
    TransferShared(transfer, groupGUIDs, groupCount, groupGUIDsLength, "groupGUIDs");
    TransferShared(transfer, effects, effectCount, effectsLength, "effects");
    TransferShared(transfer, effectGUIDs, effectCount, effectGUIDsLength, "effectGUIDs");
    TRANSFER(numSideChainBuffers);
    TransferShared(transfer, snapshots, snapshotCount, snapshotsLength, "snapshots");
    TransferShared(transfer, snapshotGUIDs, snapshotCount, snapshotGUIDsLength, "snapshotGUIDs");
    TransferCounted(transfer, groupNameBuffer, groupNameLength, "groupNameBuffer");
    TransferCounted(transfer, snapshotNameBuffer, snapshotNameLength, "snapshotNameBuffer");
    TransferCounted(transfer, pluginEffectNameBuffer, pluginEffectNameLength, "pluginEffectNameBuffer");
    TransferShared(transfer, exposedParameterNames, exposedCount, exposedNamesLength, "exposedParameterNames");
    TransferShared(transfer, exposedParameterIndices, exposedCount, exposedIndicesLength, "exposedParameterIndices");
}

// The template bodies are in this .cpp, so these explicit instantiations give other files Transfer
// for these five stream types.
#define MIRUX_INSTANTIATE_MIXER_TRANSFER(Type)                     \
    template void Type::Transfer(StreamReader&);                   \
    template void Type::Transfer(SwappedStreamReader&);            \
    template void Type::Transfer(StreamWriter&);                   \
    template void Type::Transfer(SafeTypeTreeReader&);             \
    template void Type::Transfer(TypeTreeGenerator&);
MIRUX_INSTANTIATE_MIXER_TRANSFER(GroupConstant)
MIRUX_INSTANTIATE_MIXER_TRANSFER(EffectConstant)
MIRUX_INSTANTIATE_MIXER_TRANSFER(SnapshotConstant)
MIRUX_INSTANTIATE_MIXER_TRANSFER(AudioMixerConstant)
#undef MIRUX_INSTANTIATE_MIXER_TRANSFER

namespace
{
// Replaces a pair of parallel arrays with `count` default elements each.
template<class A, class B>
bool ReplacePair(OffsetPtr<A>& first, uint32_t& firstLength, OffsetPtr<B>& second, uint32_t& secondLength, uint32_t& count,
                 uint32_t newCount, motion::memory::Allocator& allocator)
{
    bool done = ReplaceArray(first, firstLength, newCount, allocator);
    // The second ReplaceArray runs before "&& done", so the second array is freed even when the
    // first allocation failed; in that case it is asked for 0 elements.
    done = ReplaceArray(second, secondLength, done ? newCount : 0, allocator) && done;
    // On any failure the first array is freed as well, and count and both lengths end at 0. For
    // example, a failed ResizeGroups(3) leaves groupCount 0. On success all three equal newCount.
    if (!done)
    {
        FreeOffsetPtrElements(first, newCount, allocator);
        newCount = 0;
    }
    count = firstLength = secondLength = newCount;
    return done;
}
}

bool EffectConstant::ResizeParameters(uint32_t count, motion::memory::Allocator& allocator)
{
    const bool done = ReplaceArray(parameterIndices, parameterCount, count, allocator);
    // On failure the count drops to 0, so later frees and transfers do not walk elements that were
    // never allocated.
    parameterCount = done ? count : 0;
    return done;
}

bool SnapshotConstant::ResizeValues(uint32_t count, motion::memory::Allocator& allocator)
{
    const bool done = ReplaceArray(values, valueCount, count, allocator);
    valueCount = done ? count : 0;
    return done;
}

bool SnapshotConstant::ResizeTransitions(uint32_t count, motion::memory::Allocator& allocator)
{
    // Types and indices are replaced together under transitionCount, so on failure both are empty
    // and the count is 0.
    return ReplacePair(transitionTypes, transitionTypesLength, transitionIndices, transitionIndicesLength, transitionCount, count, allocator);
}

void ReleaseOffsetPtrElement(EffectConstant& effect, motion::memory::Allocator& allocator)
{
    FreeOffsetPtrElements(effect.parameterIndices, effect.parameterCount, allocator);
    // Zeroing the count after the free keeps the count and the array in step.
    effect.parameterCount = 0;
}

void ReleaseOffsetPtrElement(SnapshotConstant& snapshot, motion::memory::Allocator& allocator)
{
    FreeOffsetPtrElements(snapshot.values, snapshot.valueCount, allocator);
    // Each array is freed by its own length rather than by transitionCount, because after a read
    // the lengths of the pair may differ from the shared count.
    FreeOffsetPtrElements(snapshot.transitionTypes, snapshot.transitionTypesLength, allocator);
    FreeOffsetPtrElements(snapshot.transitionIndices, snapshot.transitionIndicesLength, allocator);
    snapshot.valueCount = snapshot.transitionCount = snapshot.transitionTypesLength = snapshot.transitionIndicesLength = 0;
}

bool AudioMixerConstant::ResizeGroups(uint32_t count, motion::memory::Allocator& allocator)
{
    // Like the other pair resizes, this discards the old contents rather than keeping a prefix.
    return ReplacePair(groups, groupsLength, groupGUIDs, groupGUIDsLength, groupCount, count, allocator);
}

bool AudioMixerConstant::ResizeEffects(uint32_t count, motion::memory::Allocator& allocator)
{
    return ReplacePair(effects, effectsLength, effectGUIDs, effectGUIDsLength, effectCount, count, allocator);
}

bool AudioMixerConstant::ResizeSnapshots(uint32_t count, motion::memory::Allocator& allocator)
{
    return ReplacePair(snapshots, snapshotsLength, snapshotGUIDs, snapshotGUIDsLength, snapshotCount, count, allocator);
}

bool AudioMixerConstant::ResizeExposedParameters(uint32_t count, motion::memory::Allocator& allocator)
{
    return ReplacePair(exposedParameterNames, exposedNamesLength, exposedParameterIndices, exposedIndicesLength, exposedCount, count, allocator);
}

bool AudioMixerConstant::SetGroupNames(const char* bytes, uint32_t length, motion::memory::Allocator& allocator)
{
    // length counts bytes, not names; the bytes are expected to hold zero-terminated names, since
    // only terminated names are found by GetGroupName or counted by the check.
    return ReplaceNames(groupNameBuffer, groupNameLength, bytes, length, allocator);
}

bool AudioMixerConstant::SetSnapshotNames(const char* bytes, uint32_t length, motion::memory::Allocator& allocator)
{
    return ReplaceNames(snapshotNameBuffer, snapshotNameLength, bytes, length, allocator);
}

bool AudioMixerConstant::SetPluginEffectNames(const char* bytes, uint32_t length, motion::memory::Allocator& allocator)
{
    return ReplaceNames(pluginEffectNameBuffer, pluginEffectNameLength, bytes, length, allocator);
}

const char* AudioMixerConstant::GetGroupName(uint32_t index) const
{
    // Returns null when the index is at or beyond the number of terminated names, or when there is
    // no buffer.
    return NameAt(groupNameBuffer, groupNameLength, index);
}

const char* AudioMixerConstant::GetPluginEffectName(uint32_t index) const
{
    return NameAt(pluginEffectNameBuffer, pluginEffectNameLength, index);
}

uint32_t AudioMixerConstant::FindSnapshot(const char* name) const
{
    const uint32_t hash = MixerNameHash(name);
    // Snapshots are matched by CRC32 of the name, not by the name itself. If two names share a
    // hash, the first snapshot wins. kMixerNoIndex means none matched.
    const uint32_t count = std::min(snapshotCount, snapshotsLength);
    for (uint32_t i = 0; i < count; ++i)
        if (snapshots[i].nameHash == hash)
            return i;
    return kMixerNoIndex;
}

uint32_t AudioMixerConstant::FindExposedParameter(const char* name) const
{
    const uint32_t hash = MixerNameHash(name);
    // exposedParameterNames holds hashes. The returned index also addresses
    // exposedParameterIndices, the pair's second array.
    const uint32_t count = std::min(exposedCount, exposedNamesLength);
    for (uint32_t i = 0; i < count; ++i)
        if (exposedParameterNames[i] == hash)
            return i;
    return kMixerNoIndex;
}

uint32_t MixerNameHash(const char* name)
{
    // A null name hashes as no bytes at all, the same as an empty name.
    if (name == nullptr)
        return CRC32End(CRC32Begin());
    return CRC32End(CRC32Update(CRC32Begin(), name, std::strlen(name)));
}

AudioMixerConstant* CreateAudioMixerConstant(motion::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AudioMixerConstant), alignof(AudioMixerConstant));
    // An allocation failure returns null without constructing anything.
    return memory != nullptr ? new (memory) AudioMixerConstant() : nullptr;
}

void DestroyAudioMixerConstant(AudioMixerConstant* constant, motion::memory::Allocator& allocator)
{
    // A null constant is ignored.
    if (constant == nullptr)
        return;
    AudioMixerConstant& c = *constant;
    // Each array is freed by its own recorded length rather than the shared count, since a read
    // may leave a pair's lengths different. The struct is then destroyed and its memory returned
    // to the allocator passed in, which has to be the one that created it.
    FreeOffsetPtrElements(c.groups, c.groupsLength, allocator);
    FreeOffsetPtrElements(c.groupGUIDs, c.groupGUIDsLength, allocator);
    FreeOffsetPtrElements(c.effects, c.effectsLength, allocator);
    FreeOffsetPtrElements(c.effectGUIDs, c.effectGUIDsLength, allocator);
    FreeOffsetPtrElements(c.snapshots, c.snapshotsLength, allocator);
    FreeOffsetPtrElements(c.snapshotGUIDs, c.snapshotGUIDsLength, allocator);
    FreeOffsetPtrElements(c.groupNameBuffer, c.groupNameLength, allocator);
    FreeOffsetPtrElements(c.snapshotNameBuffer, c.snapshotNameLength, allocator);
    FreeOffsetPtrElements(c.pluginEffectNameBuffer, c.pluginEffectNameLength, allocator);
    FreeOffsetPtrElements(c.exposedParameterNames, c.exposedNamesLength, allocator);
    FreeOffsetPtrElements(c.exposedParameterIndices, c.exposedIndicesLength, allocator);
    constant->~AudioMixerConstant();
    allocator.Deallocate(constant);
}

namespace
{
bool Fail(core::string& error, const core::string& text)
{
    // Stores the message and answers false, so every check can end in "return Fail(...)".
    error = text;
    return false;
}

bool CheckLength(const char* field, uint32_t length, uint32_t count, core::string& error)
{
    // An array at least as long as its count passes. For example, length 5 with count 3 passes,
    // while length 2 with count 3 fails.
    if (length >= count)
        return true;
    return Fail(error, FormatString("Mixer constant data: %s holds %u entries, its count is %u", field, length, count));
}

bool CheckIndex(const char* field, uint32_t owner, uint32_t index, uint32_t limit, bool allowNone, core::string& error)
{
    // An index passes when it is below limit, or when it equals kMixerNoIndex where allowNone is
    // set. For example, limit 4 accepts 0 to 3.
    if (index < limit || (allowNone && index == kMixerNoIndex))
        return true;
    return Fail(error, FormatString("Mixer constant data: %s of entry %u is %u, not below %u", field, owner, index, limit));
}
}

bool CheckAudioMixerConstant(const AudioMixerConstant& c, core::string& error)
{
    // Lengths are checked first because every later loop indexes arrays up to their counts.
    if (!CheckLength("groups", c.groupsLength, c.groupCount, error) ||
        !CheckLength("groupGUIDs", c.groupGUIDsLength, c.groupCount, error) ||
        !CheckLength("effects", c.effectsLength, c.effectCount, error) ||
        !CheckLength("effectGUIDs", c.effectGUIDsLength, c.effectCount, error) ||
        !CheckLength("snapshots", c.snapshotsLength, c.snapshotCount, error) ||
        !CheckLength("snapshotGUIDs", c.snapshotGUIDsLength, c.snapshotCount, error) ||
        !CheckLength("exposedParameterNames", c.exposedNamesLength, c.exposedCount, error) ||
        !CheckLength("exposedParameterIndices", c.exposedIndicesLength, c.exposedCount, error))
        return false;

    // groups[0] is read below, so an empty group array stops here.
    if (c.groupCount == 0)
        return Fail(error, "Mixer constant data: groups is empty, a mixer needs its master group");

    const uint32_t valueCount = c.GetValueCount();
    // Each snapshot must hold exactly valueCount values, non-null when there are any. Each
    // transition index must address one of those values, and each transition type must lie in 0 to
    // kMixerTransitionJumpAtEnd.
    for (uint32_t s = 0; s < c.snapshotCount; ++s)
    {
        const SnapshotConstant& snapshot = c.snapshots[s];
        if (snapshot.valueCount != valueCount || (valueCount > 0 && snapshot.values.IsNull()))
            return Fail(error, FormatString("Mixer constant data: values of snapshot %u holds %u entries, snapshot 0 has %u", s, snapshot.valueCount, valueCount));
        if (!CheckLength("transitionTypes", snapshot.transitionTypesLength, snapshot.transitionCount, error) ||
            !CheckLength("transitionIndices", snapshot.transitionIndicesLength, snapshot.transitionCount, error))
            return false;
        for (uint32_t t = 0; t < snapshot.transitionCount; ++t)
        {
            if (!CheckIndex("transitionIndices", s, snapshot.transitionIndices[t], valueCount, false, error) ||
                !CheckIndex("transitionTypes", s, snapshot.transitionTypes[t], kMixerTransitionJumpAtEnd + 1, false, error))
                return false;
        }
    }

    // Only the master group may have parent -1, so it is checked on its own here.
    if (c.groups[0].parentConstantIndex != -1)
        return Fail(error, FormatString("Mixer constant data: parentConstantIndex of the master group is %d, not -1", c.groups[0].parentConstantIndex));
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const GroupConstant& group = c.groups[g];
        // For any other group the parent is cast to unsigned, so -1 or any negative parent becomes
        // a huge value and fails the bound.
        if (g > 0 && !CheckIndex("parentConstantIndex", g, uint32_t(group.parentConstantIndex), c.groupCount, false, error))
            return false;
        if (!CheckIndex("volumeIndex", g, group.volumeIndex, valueCount, false, error) ||
            !CheckIndex("pitchIndex", g, group.pitchIndex, valueCount, false, error))
            return false;
        // Every walk up the tree must reach the master group within the group count.
        uint32_t steps = 0;
        for (int32_t at = int32_t(g); at != 0; at = c.groups[at].parentConstantIndex)
        {
            // For example, with 3 groups where group 1's parent is 2 and group 2's parent is 1,
            // the walk from group 1 counts steps 1, 2, 3 and 4, and fails on the fourth because
            // that exceeds the group count.
            if (++steps > c.groupCount)
                return Fail(error, FormatString("Mixer constant data: parentConstantIndex of group %u leads into a loop", g));
        }
    }
    // Each group needs its own zero-terminated name; extra names are allowed.
    if (CountNames(c.groupNameBuffer, c.groupNameLength) < c.groupCount)
        return Fail(error, FormatString("Mixer constant data: groupNameBuffer holds fewer than %u zero-terminated names", c.groupCount));

    // A plug-in effect's type minus kMixerEffectPlugInBase numbers its name in the plug-in name
    // buffer. For example, with two names, base+1 passes and base+2 fails. Types below the base
    // are not checked against names.
    const uint32_t pluginNames = CountNames(c.pluginEffectNameBuffer, c.pluginEffectNameLength);
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        // The send target, the wet mix and the previous effect may be kMixerNoIndex, but the
        // owning group must be a real one.
        if (!CheckIndex("groupConstantIndex", e, effect.groupConstantIndex, c.groupCount, false, error) ||
            !CheckIndex("sendTargetEffectIndex", e, effect.sendTargetEffectIndex, c.effectCount, true, error) ||
            !CheckIndex("wetMixLevelIndex", e, effect.wetMixLevelIndex, valueCount, true, error) ||
            !CheckIndex("prevEffectIndex", e, effect.prevEffectIndex, c.effectCount, true, error))
            return false;
        for (uint32_t p = 0; p < effect.parameterCount; ++p)
            if (!CheckIndex("parameterIndices", e, effect.parameterIndices[p], valueCount, false, error))
                return false;
        if (effect.type >= kMixerEffectPlugInBase &&
            !CheckIndex("plug-in name number", e, uint32_t(effect.type - kMixerEffectPlugInBase), pluginNames, false, error))
            return false;
    }
    // There may be at most as many side-chain buffers as effects. For example, 3 effects allow 0
    // to 3.
    if (c.numSideChainBuffers > c.effectCount)
        return Fail(error, FormatString("Mixer constant data: numSideChainBuffers is %u, more than the %u effects", c.numSideChainBuffers, c.effectCount));
    // Each exposed parameter must address one of the values.
    for (uint32_t x = 0; x < c.exposedCount; ++x)
        if (!CheckIndex("exposedParameterIndices", x, c.exposedParameterIndices[x], valueCount, false, error))
            return false;
    return true;
}
