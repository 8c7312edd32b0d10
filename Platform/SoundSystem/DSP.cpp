/*
 * Maintains the DSP graph: units joined by connection edges, each edge listed in its output's
 * inputs and its input's outputs. A group or voice has a bottom unit with a chain of effect units
 * stacked above it, each marked with chainGroup or chainVoice; ChainHead finds the top, AddToChain
 * inserts there, RemoveFromChain splices a unit out and DetachChain strips the whole chain. Public
 * DSP and DSPConnection methods resolve a handle and hold the system mutex, except that reset and
 * the parameter calls drop it before running description callbacks and the user-data accessors
 * take no lock. Release frees memory at once off the mixer thread, or defers it to deferredDSPs on
 * it.
 */
#include "Platform/SoundSystem/DSP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/SoundSystem/DSPConnection.h"
#include "Platform/SoundSystem/SoundMemory.h"
#include "Platform/SoundSystem/SoundSystemImpl.h"

namespace SoundSystem
{
namespace Detail
{
DSPImpl* CreateDSPImpl(SystemImpl* system, DSPRole role)
{
    DSPImpl* dsp = KitNew<DSPImpl>();
    if (dsp == nullptr)
        return nullptr;
    dsp->system = system;
    dsp->role = role;
    dsp->handle = HandleCreate(kHandleDSP, dsp);
    // The state carries the public handle so description callbacks can reach their unit.
    dsp->state.instance = HandleAs<DSP>(dsp->handle);
    return dsp;
}

// Connect(output, input) makes input feed output, so it loops if output is already reachable by
// following inputs down from input. With A feeding B, Connect(A, B) searches from B, finds A among
// its inputs and returns true.
bool WouldLoop(DSPImpl* output, DSPImpl* input)
{
    if (output == input)
        return true;
    std::vector<DSPImpl*> stack(1, input);
    std::vector<DSPImpl*> seen;
    while (!stack.empty())
    {
        DSPImpl* unit = stack.back();
        stack.pop_back();
        if (unit == output)
            return true;
        // The seen list stops revisits where several paths reach the same unit.
        if (std::find(seen.begin(), seen.end(), unit) != seen.end())
            continue;
        seen.push_back(unit);
        for (ConnectionImpl* connection : unit->inputs)
            stack.push_back(connection->input);
    }
    return false;
}

// No check for an existing edge: connecting the same pair twice makes two edges.
Result Connect(DSPImpl* output, DSPImpl* input, float mix, ConnectionImpl** connection)
{
    if (WouldLoop(output, input))
        return kResultDSPConnection;
    ConnectionImpl* edge = KitNew<ConnectionImpl>();
    if (edge == nullptr)
        return kResultMemory;
    edge->input = input;
    edge->output = output;
    edge->mix = mix;
    edge->handle = HandleCreate(kHandleConnection, edge);
    output->inputs.push_back(edge);
    input->outputs.push_back(edge);
    if (connection != nullptr)
        *connection = edge;
    return kResultOK;
}

void Disconnect(ConnectionImpl* connection)
{
    std::vector<ConnectionImpl*>& inputs = connection->output->inputs;
    inputs.erase(std::remove(inputs.begin(), inputs.end(), connection), inputs.end());
    std::vector<ConnectionImpl*>& outputs = connection->input->outputs;
    outputs.erase(std::remove(outputs.begin(), outputs.end(), connection), outputs.end());
    HandleDestroy(connection->handle);
    // Plans hold units, never connections, so the edge can go at once.
    KitDelete(connection);
}

// Takes from the back until empty because each Disconnect shrinks the very list being emptied.
void DisconnectAll(DSPImpl* dsp, bool inputs, bool outputs)
{
    while (inputs && !dsp->inputs.empty())
        Disconnect(dsp->inputs.back());
    while (outputs && !dsp->outputs.empty())
        Disconnect(dsp->outputs.back());
}

// Existing output edges are re-pointed rather than recreated, so they keep their mix and their
// handles stay valid. With fader F feeding P at 0.5, inserting E makes E feed P at 0.5 and F feed
// E at 1.
void InsertAbove(DSPImpl* below, DSPImpl* dsp)
{
    for (ConnectionImpl* connection : below->outputs)
    {
        connection->input = dsp;
        dsp->outputs.push_back(connection);
    }
    below->outputs.clear();
    Connect(dsp, below, 1.0f, nullptr);
}

// Every unit above is joined to every unit below with the product of both mixes, e.g. F into E at
// 1 and E into P at 0.5 become F into P at 0.5.
void RemoveFromChain(DSPImpl* dsp)
{
    struct Edge
    {
        DSPImpl* unit;
        float mix;
    };
    std::vector<Edge> below, above;
    for (ConnectionImpl* connection : dsp->inputs)
        below.push_back({connection->input, connection->mix});
    for (ConnectionImpl* connection : dsp->outputs)
        above.push_back({connection->output, connection->mix});
    DisconnectAll(dsp, true, true);
    for (const Edge& out : above)
        for (const Edge& in : below)
            Connect(out.unit, in.unit, out.mix * in.mix, nullptr);
    // Clearing the marks lets ChainHead skip the unit and AddToChain accept it again.
    dsp->chainGroup = nullptr;
    dsp->chainVoice = nullptr;
}

DSPImpl* ChainHead(DSPImpl* bottom, GroupImpl* group, VoiceImpl* voice)
{
    // Follow any output that stays in the chain: a connection added beside
    // the chain (an effect's dry path into a later unit) is a shortcut to a
    // unit further up, and every way up ends at the same head.
    DSPImpl* head = bottom;
    // With no effect above the bottom, the bottom itself is the head.
    for (;;)
    {
        DSPImpl* next = nullptr;
        for (ConnectionImpl* connection : head->outputs)
        {
            DSPImpl* candidate = connection->output;
            if (candidate->role == kRoleEffect && candidate->chainGroup == group && candidate->chainVoice == voice)
            {
                next = candidate;
                break;
            }
        }
        if (next == nullptr)
            return head;
        head = next;
    }
}

Result AddToChain(DSPImpl* bottom, GroupImpl* group, VoiceImpl* voice, DSP* dsp, DSPConnection** connection)
{
    DSPImpl* unit = static_cast<DSPImpl*>(HandleResolve(HandleOf(dsp), kHandleDSP));
    if (unit == nullptr)
        return kResultInvalidHandle;
    if (unit->role != kRoleEffect || unit->system != bottom->system)
        return kResultInvalidParam;
    // Only a unit with no edges and no chain mark can be added, so a unit sits in at most one
    // chain.
    if (!unit->outputs.empty() || !unit->inputs.empty() || unit->chainGroup != nullptr || unit->chainVoice != nullptr)
        return kResultDSPInUse;
    InsertAbove(ChainHead(bottom, group, voice), unit);
    unit->chainGroup = group;
    unit->chainVoice = voice;
    // The unit had no inputs before InsertAbove, so inputs[0] is the edge from the old head.
    if (connection != nullptr)
        *connection = HandleAs<DSPConnection>(unit->inputs[0]->handle);
    return kResultOK;
}

// Walks down from the head; each unit ends with no edges and only the mark of the kind passed
// cleared.
void DetachChain(DSPImpl* bottom, GroupImpl* group, VoiceImpl* voice)
{
    DSPImpl* unit = ChainHead(bottom, group, voice);
    while (unit != bottom)
    {
        // The unit below is read before its edges are cut; a unit with no inputs jumps straight to
        // the bottom and ends the walk.
        DSPImpl* below = unit->inputs.empty() ? bottom : unit->inputs[0]->input;
        DisconnectAll(unit, true, true);
        if (voice != nullptr)
            unit->chainVoice = nullptr;
        else
            unit->chainGroup = nullptr;
        unit = below;
    }
}

// Kept apart from DestroyDSPImpl so memory can outlive the unit's removal from the graph until the
// mixer no longer uses it.
void FreeDSPImpl(DSPImpl* dsp)
{
    KitFree(dsp->buffer, kMemoryDSPBuffer);
    KitDelete(dsp);
}

// Chain units are spliced out first so their neighbours reconnect; the unit is unlinked and
// unregistered but not freed.
void DestroyDSPImpl(DSPImpl* dsp)
{
    if (dsp->chainGroup != nullptr || dsp->chainVoice != nullptr)
        RemoveFromChain(dsp);
    DisconnectAll(dsp, true, true);
    HandleDestroy(dsp->handle);
    SystemImpl* system = dsp->system;
    system->dsps.erase(std::remove(system->dsps.begin(), system->dsps.end(), dsp), system->dsps.end());
}
}

using namespace Detail;

namespace
{
DSPImpl* ResolveDSP(const DSP* dsp)
{
    return static_cast<DSPImpl*>(HandleResolve(HandleOf(dsp), kHandleDSP));
}

// Internal units are named by role, built-in effects by type, and any other unit by its
// description's name.
const char* RoleName(const DSPImpl* dsp)
{
    switch (dsp->role)
    {
    case kRoleFader: return "ChannelGroup";
    case kRoleVoice: return "Channel";
    case kRoleRoot: return "Output";
    default: break;
    }
    switch (dsp->builtinType)
    {
    case kDSPTypeMixer: return "Mixer";
    case kDSPTypeLowPass: return "Lowpass";
    default: return dsp->description.name;
    }
}

#define MIRUX_SOUND_DSP(name)                                \
    DSPImpl* name = ResolveDSP(this);                        \
    if (name == nullptr)                                     \
        return kResultInvalidHandle;                         \
    std::unique_lock<std::mutex> guard(name->system->lock)
}

Result DSP::release()
{
    MIRUX_SOUND_DSP(dsp);
    // Faders, voice units and the root belong to groups, voices and the system, so only effects
    // can be released here.
    if (dsp->role != kRoleEffect)
        return kResultBadCommand;
    SystemImpl* system = dsp->system;
    // A voice playing the unit ends with it.
    for (VoiceImpl* voice : system->voices)
        if (voice->handle != 0 && voice->playDSP == dsp)
            voice->ended = true;
    // Out of the graph first, so no later block runs it; the handle stays
    // valid until the release callback has run, since that callback finds
    // its state through the unit.
    if (dsp->chainGroup != nullptr || dsp->chainVoice != nullptr)
        RemoveFromChain(dsp);
    DisconnectAll(dsp, true, true);
    // The mixer thread cannot wait for the block it is running, so there the unit is only flagged
    // and its memory deferred.
    const bool onMixerThread = system->mixing && std::this_thread::get_id() == system->mixerThreadId;
    if (onMixerThread)
        dsp->released = true;
    else
        WaitForBlock(system, guard);
    // The mutex is dropped around the release callback so the callback can call kit methods that
    // take it.
    guard.unlock();
    if (dsp->description.release != nullptr)
        dsp->description.release(&dsp->state);
    guard.lock();
    // The unit is already off every chain and edge, so this only drops its handle and its place in
    // the system list.
    DestroyDSPImpl(dsp);
    if (onMixerThread)
        system->deferredDSPs.push_back(dsp);
    else
        FreeDSPImpl(dsp);
    return kResultOK;
}

Result DSP::getSystemObject(System** system)
{
    DSPImpl* dsp = ResolveDSP(this);
    if (dsp == nullptr)
        return kResultInvalidHandle;
    return CopyOut(system, HandleAs<System>(dsp->system->handle));
}

Result DSP::addInput(DSP* target, DSPConnection** connection)
{
    MIRUX_SOUND_DSP(dsp);
    DSPImpl* input = ResolveDSP(target);
    if (input == nullptr)
        return kResultInvalidHandle;
    // The root ends the graph and cannot feed another unit; Connect still refuses cycles with
    // kResultDSPConnection.
    if (input->system != dsp->system || input->role == kRoleRoot)
        return kResultInvalidParam;
    ConnectionImpl* edge = nullptr;
    const Result result = Connect(dsp, input, 1.0f, &edge);
    if (connection != nullptr)
        *connection = result == kResultOK ? HandleAs<DSPConnection>(edge->handle) : nullptr;
    return result;
}

Result DSP::disconnectFrom(DSP* target)
{
    MIRUX_SOUND_DSP(dsp);
    DSPImpl* other = ResolveDSP(target);
    if (other == nullptr)
        return kResultInvalidHandle;
    // Inputs are searched before outputs and only the first matching edge goes; a duplicate edge
    // to the same unit remains.
    for (size_t i = 0; i < dsp->inputs.size(); ++i)
        if (dsp->inputs[i]->input == other)
        {
            Disconnect(dsp->inputs[i]);
            return kResultOK;
        }
    for (size_t i = 0; i < dsp->outputs.size(); ++i)
        if (dsp->outputs[i]->output == other)
        {
            Disconnect(dsp->outputs[i]);
            return kResultOK;
        }
    return kResultDSPNotFound;
}

Result DSP::disconnectAll(bool inputs, bool outputs)
{
    MIRUX_SOUND_DSP(dsp);
    // Dropping a chained effect's outputs cuts it off its chain, so its marks are cleared and it
    // can be chained again; dropping only inputs keeps the marks.
    if (dsp->role == kRoleEffect && (dsp->chainGroup != nullptr || dsp->chainVoice != nullptr) && outputs)
    {
        dsp->chainGroup = nullptr;
        dsp->chainVoice = nullptr;
    }
    DisconnectAll(dsp, inputs, outputs);
    return kResultOK;
}

Result DSP::remove()
{
    MIRUX_SOUND_DSP(dsp);
    if (dsp->role != kRoleEffect)
        return kResultBadCommand;
    // A chained unit is spliced out with its neighbours rejoined; an unchained one just loses
    // every edge.
    if (dsp->chainGroup != nullptr || dsp->chainVoice != nullptr)
        RemoveFromChain(dsp);
    else
        DisconnectAll(dsp, true, true);
    return kResultOK;
}

Result DSP::getNumInputs(int* numInputs)
{
    MIRUX_SOUND_DSP(dsp);
    return CopyOut(numInputs, static_cast<int>(dsp->inputs.size()));
}

Result DSP::getNumOutputs(int* numOutputs)
{
    MIRUX_SOUND_DSP(dsp);
    return CopyOut(numOutputs, static_cast<int>(dsp->outputs.size()));
}

Result DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    MIRUX_SOUND_DSP(dsp);
    if (index < 0 || index >= static_cast<int>(dsp->inputs.size()))
        return kResultInvalidParam;
    ConnectionImpl* edge = dsp->inputs[index];
    if (input != nullptr)
        *input = HandleAs<DSP>(edge->input->handle);
    if (connection != nullptr)
        *connection = HandleAs<DSPConnection>(edge->handle);
    return kResultOK;
}

Result DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    MIRUX_SOUND_DSP(dsp);
    if (index < 0 || index >= static_cast<int>(dsp->outputs.size()))
        return kResultInvalidParam;
    ConnectionImpl* edge = dsp->outputs[index];
    if (output != nullptr)
        *output = HandleAs<DSP>(edge->output->handle);
    if (connection != nullptr)
        *connection = HandleAs<DSPConnection>(edge->handle);
    return kResultOK;
}

Result DSP::setActive(bool active)
{
    MIRUX_SOUND_DSP(dsp);
    dsp->active = active;
    return kResultOK;
}

Result DSP::getActive(bool* active)
{
    MIRUX_SOUND_DSP(dsp);
    return CopyOut(active, dsp->active);
}

Result DSP::setBypass(bool bypass)
{
    MIRUX_SOUND_DSP(dsp);
    dsp->bypass = bypass;
    return kResultOK;
}

Result DSP::getBypass(bool* bypass)
{
    MIRUX_SOUND_DSP(dsp);
    return CopyOut(bypass, dsp->bypass);
}

Result DSP::reset()
{
    DSPResetCallback callback;
    DSPState* state;
    {
        MIRUX_SOUND_DSP(dsp);
        callback = dsp->description.reset;
        state = &dsp->state;
        // The built-in filter state is zeroed under the lock, then the callback runs without it
        // and its result is returned.
        std::memset(dsp->filterState, 0, sizeof(dsp->filterState));
    }
    return callback != nullptr ? callback(state) : kResultOK;
}

Result DSP::setParameter(int index, float value)
{
    DSPSetParamCallback callback;
    DSPState* state;
    {
        MIRUX_SOUND_DSP(dsp);
        if (!std::isfinite(value))
            return kResultInvalidFloat;
        // The value must be finite and in range, and, when parameter descriptions exist, within
        // min and max inclusive.
        if (index < 0 || index >= static_cast<int>(dsp->parameters.size()))
            return kResultInvalidParam;
        if (dsp->description.parameterDescs != nullptr)
        {
            const DSPParameterDesc& desc = dsp->description.parameterDescs[index];
            if (value < desc.min || value > desc.max)
                return kResultInvalidParam;
        }
        // The value is stored before the callback runs and stays stored even if the callback then
        // fails.
        dsp->parameters[index] = value;
        callback = dsp->description.setParameter;
        state = &dsp->state;
    }
    return callback != nullptr ? callback(state, index, value) : kResultOK;
}

Result DSP::getParameter(int index, float* value, char* valueText, int valueTextLength)
{
    DSPGetParamCallback callback;
    DSPState* state;
    float own = 0.0f;
    {
        MIRUX_SOUND_DSP(dsp);
        if (index < 0 || index >= static_cast<int>(dsp->parameters.size()))
            return kResultInvalidParam;
        own = dsp->parameters[index];
        if (value != nullptr)
            *value = own;
        if (valueText != nullptr && valueTextLength > 0)
            std::snprintf(valueText, static_cast<size_t>(valueTextLength), "%.2f", dsp->parameters[index]);
        callback = dsp->description.getParameter;
        state = &dsp->state;
    }
    if (callback == nullptr)
        return kResultOK;
    // A callback that fills nothing leaves the stored value.
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%.2f", own);
    // The callback sees the stored value and text already filled in; only on success do its
    // results replace what was written above.
    const Result result = callback(state, index, &own, text);
    if (result == kResultOK)
    {
        if (value != nullptr)
            *value = own;
        if (valueText != nullptr && valueTextLength > 0)
            std::snprintf(valueText, static_cast<size_t>(valueTextLength), "%s", text);
    }
    return result;
}

Result DSP::getNumParameters(int* numParameters)
{
    MIRUX_SOUND_DSP(dsp);
    return CopyOut(numParameters, static_cast<int>(dsp->parameters.size()));
}

Result DSP::getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength, float* min, float* max)
{
    MIRUX_SOUND_DSP(dsp);
    if (index < 0 || index >= static_cast<int>(dsp->parameters.size()))
        return kResultInvalidParam;
    DSPParameterDesc desc = {};
    // Without parameter descriptions the reported range is 0 to 22000.
    if (dsp->description.parameterDescs != nullptr)
        desc = dsp->description.parameterDescs[index];
    else
    {
        desc.min = 0.0f;
        desc.max = 22000.0f;
    }
    if (name != nullptr)
        std::snprintf(name, 16, "%.15s", desc.name);
    if (label != nullptr)
        std::snprintf(label, 16, "%.15s", desc.label);
    if (description != nullptr && descriptionLength > 0)
        std::snprintf(description, static_cast<size_t>(descriptionLength), "%s", desc.description != nullptr ? desc.description : "");
    if (min != nullptr)
        *min = desc.min;
    if (max != nullptr)
        *max = desc.max;
    return kResultOK;
}

Result DSP::getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight)
{
    MIRUX_SOUND_DSP(dsp);
    if (name != nullptr)
        std::snprintf(name, 32, "%.31s", RoleName(dsp));
    if (version != nullptr)
        *version = dsp->description.version;
    if (channels != nullptr)
        *channels = dsp->description.channels;
    if (configWidth != nullptr)
        *configWidth = 0;
    if (configHeight != nullptr)
        *configHeight = 0;
    return kResultOK;
}

Result DSP::getType(DSPType* type)
{
    MIRUX_SOUND_DSP(dsp);
    return CopyOut(type, dsp->builtinType);
}

// User data is read by effect callbacks on the mixer thread; it takes no lock.
Result DSP::setUserData(void* userData)
{
    DSPImpl* dsp = ResolveDSP(this);
    if (dsp == nullptr)
        return kResultInvalidHandle;
    dsp->userData = userData;
    return kResultOK;
}

Result DSP::getUserData(void** userData)
{
    DSPImpl* dsp = ResolveDSP(this);
    if (dsp == nullptr)
        return kResultInvalidHandle;
    return CopyOut(userData, dsp->userData);
}

namespace
{
ConnectionImpl* ResolveConnection(const DSPConnection* connection)
{
    return static_cast<ConnectionImpl*>(HandleResolve(HandleOf(connection), kHandleConnection));
}

#define MIRUX_SOUND_CONNECTION(name)                         \
    ConnectionImpl* name = ResolveConnection(this);          \
    if (name == nullptr)                                     \
        return kResultInvalidHandle;                         \
    std::unique_lock<std::mutex> guard(name->input->system->lock)
}

Result DSPConnection::getInput(DSP** input)
{
    MIRUX_SOUND_CONNECTION(edge);
    return CopyOut(input, HandleAs<DSP>(edge->input->handle));
}

Result DSPConnection::getOutput(DSP** output)
{
    MIRUX_SOUND_CONNECTION(edge);
    return CopyOut(output, HandleAs<DSP>(edge->output->handle));
}

Result DSPConnection::setMix(float volume)
{
    MIRUX_SOUND_CONNECTION(edge);
    if (!std::isfinite(volume))
        return kResultInvalidFloat;
    // Any finite mix is stored, including negatives, unlike group volume, which clamps to zero.
    edge->mix = volume;
    return kResultOK;
}

Result DSPConnection::getMix(float* volume)
{
    MIRUX_SOUND_CONNECTION(edge);
    return CopyOut(volume, edge->mix);
}

Result DSPConnection::setUserData(void* userData)
{
    MIRUX_SOUND_CONNECTION(edge);
    edge->userData = userData;
    return kResultOK;
}

Result DSPConnection::getUserData(void** userData)
{
    MIRUX_SOUND_CONNECTION(edge);
    return CopyOut(userData, edge->userData);
}
}
