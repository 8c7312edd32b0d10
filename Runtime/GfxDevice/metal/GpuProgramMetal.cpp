/*
 * Turns shader program data into compiled Metal functions and writes shader constants into
 * constant-buffer memory. A program is made from a blob (a source-offset word, a terminated entry
 * name, then source) or from raw source. SetSource stores the source and, for vertex stages, scans
 * it for attribute declarations that give the channel mask. GetFunction compiles on demand, once
 * per remap key, prepending remap defines for non-default keys, and caches the result.
 * WriteConstantBuffers walks a parameter stream: it checks and skips the loose-value block, then
 * copies one value block per constant buffer into its slot in the destination.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Textures/HalfConversion.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// A null end means the caller does not know the buffer's size.
bool TooShort(const uint8_t* cursor, const uint8_t* end, size_t bytes)
{
    // A cursor already past end also counts as too short. With a null end every check passes.
    return end != nullptr && (cursor > end || size_t(end - cursor) < bytes);
}

// Copies the 4 bytes out, so the pointer need not be aligned; the word is read in host byte order.
uint32_t ReadWord(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}


// Bytes one value of the data type takes in the constant buffer.
int ValueBytes(int type)
{
    // Matches StoreValue: type 2 takes 1 byte, types 3 and 4 take 2 bytes, and type 0 and every
    // other type take 4.
    switch (type)
    {
        case 0: return 4;
        case 2: return 1;
        case 3: case 4: return 2;
        default: return 4;
    }
}

// Integer types truncate toward zero, so 2.7 stores 2 and -1.5 stores -1. Type 2 stores 1 for any
// non-zero value.
void StoreValue(uint8_t* destination, int type, float value)
{
    switch (type)
    {
        case 0:
            std::memcpy(destination, &value, 4);
            break;
        case 2:
            *destination = value != 0.0f ? 1 : 0;
            break;
        case 3:
        {
            const uint16_t half = FloatToHalf(value);
            std::memcpy(destination, &half, 2);
            break;
        }
        case 4:
        {
            const int16_t integer = int16_t(value);
            std::memcpy(destination, &integer, 2);
            break;
        }
        default:
        {
            const int32_t integer = int32_t(value);
            std::memcpy(destination, &integer, 4);
            break;
        }
    }
}

// The position in this table is the channel number that GetChannelMask turns into a bit.
const char* const kChannelAttributeNames[8] = {
    "in_POSITION0", "in_NORMAL0", "in_COLOR0", "in_TEXCOORD0", "in_TEXCOORD1", "in_TEXCOORD2", "in_TEXCOORD3", "in_TANGENT0",
};

// The attribute declarations of a vertex source: "MTL_ATTRIBUTE(i) in <type> <name>;".
void FindChannelAttributes(const std::string& source, int8_t* attributes)
{
    // After the 14 characters of the marker, atoi reads the attribute index. A channel matches
    // only when its name ends the text before ';'. For example, "MTL_ATTRIBUTE(1) in float4
    // in_COLOR0;" sets attributes[2] to 1. A declaration without ';' ends the scan.
    size_t at = 0;
    while ((at = source.find("MTL_ATTRIBUTE(", at)) != std::string::npos)
    {
        at += 14;
        const int index = std::atoi(source.c_str() + at);
        const size_t end = source.find(';', at);
        if (end == std::string::npos)
            break;
        const std::string declaration = source.substr(at, end - at);
        for (int channel = 0; channel < 8; ++channel)
        {
            const size_t name = declaration.rfind(kChannelAttributeNames[channel]);
            if (name != std::string::npos && name + std::strlen(kChannelAttributeNames[channel]) == declaration.size())
                attributes[channel] = int8_t(index);
        }
        at = end;
    }
}
}

// ---- Library compilation ----

MTLLibrary* CompileMetalLibrary(const char* source, size_t length, bool fastMath, uint64_t remapKey)
{
    // Without a device or source, nothing is compiled.
    MTLDevice* device = GetMetalSharedState().device;
    if (device == nullptr || source == nullptr)
        return nullptr;
    MTLCompileOptions options;
    options.setFastMathEnabled(fastMath);
    std::string text;
    // The default key compiles the source unchanged. Otherwise the low 32 bits give XLT_REMAP_I
    // and the high 32 bits XLT_REMAP_O, eight 4-bit fields each, lowest nibble first. For example,
    // inputs 0x21 give {1,2,0,0,0,0,0,0}.
    if (remapKey == kMetalNoRemapKey)
        text.assign(source, length);
    else
    {
        char prefix[256];
        const uint32_t inputs = uint32_t(remapKey), outputs = uint32_t(remapKey >> 32);
        std::snprintf(prefix, sizeof(prefix), "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}\n",
            int(inputs & 15), int((inputs >> 4) & 15), int((inputs >> 8) & 15), int((inputs >> 12) & 15), int((inputs >> 16) & 15),
            int((inputs >> 20) & 15), int((inputs >> 24) & 15), int((inputs >> 28) & 15), int(outputs & 15), int((outputs >> 4) & 15),
            int((outputs >> 8) & 15), int((outputs >> 12) & 15), int((outputs >> 16) & 15), int((outputs >> 20) & 15), int((outputs >> 24) & 15),
            int((outputs >> 28) & 15));
        text = prefix;
        text.append(source, length);
    }
    MTLError error;
    MTLLibrary* library = device->newLibrary(text, &options, &error);
    // A failure or any error text prints the message and the whole compiled text. The library is
    // still returned, so a non-null library that came with diagnostics is kept.
    if (library == nullptr || !error.localizedDescription.empty())
    {
        ConsolePrint("%s\n%s\n\n", error.localizedDescription.empty() ? "<unknown>" : error.localizedDescription.c_str(),
            error.localizedFailureReason.c_str());
        ConsolePrintLongText(text.c_str());
    }
    return library;
}

// ---- Value blocks ----

const uint8_t* WriteMetalValueBlock(uint8_t* destination, uint32_t destinationSize, const ConstantBuffer& buffer, const uint8_t* cursor, const uint8_t* end)
{
    // Each entry's header holds the parameter number in its low 16 bits and the array count in its
    // high 16, where 0 means 1. Source elements are 64 bytes for a matrix, 4 for a scalar and 16
    // for a vector. A null destination only steps over entries. For example, a two-column half
    // array of 3 consumes 48 bytes and writes 2*3*2 = 12. The function returns the cursor after
    // the end marker, or null on truncated data or an unknown parameter. scratch holds one
    // matrix's 16 floats.
    float scratch[64];
    for (;;)
    {
        if (TooShort(cursor, end, 4))
            return nullptr;
        const uint32_t header = ReadWord(cursor);
        cursor += 4;
        if (header == kGpuParamBlockEnd)
            return cursor;
        const uint32_t number = header & 0xFFFFu;
        const uint32_t count = std::max(1u, header >> 16);
        if (number >= buffer.valueParams.size())
            return nullptr;
        const ValueParameter& param = buffer.valueParams[number];
        const bool matrix = (param.flags & kValueParamFlagMatrix) != 0;
        const size_t elementBytes = matrix ? 64 : (param.columnCount == 1 ? 4 : 16);
        const size_t consumed = elementBytes * count;
        if (TooShort(cursor, end, consumed))
            return nullptr;
        // Values per element as the shader's buffer lays them out.
        const size_t perElement = matrix ? 16 : (param.columnCount == 1 ? 1 : (param.columnCount == 2 ? 2 : 4));
        const size_t sourceStride = elementBytes / 4;
        const size_t valueBytes = size_t(ValueBytes(param.type));
        const size_t written = perElement * count * valueBytes;
        if (destination == nullptr)
        {
            cursor += consumed;
            continue;
        }
        // A value that would fall outside the buffer is reported and skipped, and the remaining
        // entries are still written.
        if (param.index < 0 || size_t(param.index) + written > destinationSize)
        {
            ErrorString(FormatString("Metal: shader value %d (%u bytes at %d) lies outside its constant buffer of %u bytes", int(number), unsigned(written),
                param.index, unsigned(destinationSize)).c_str());
            cursor += consumed;
            continue;
        }
        uint8_t* out = destination + param.index;
        for (uint32_t element = 0; element < count; ++element)
        {
            // Two-component arrays are gathered from their 16-byte source elements.
            std::memcpy(scratch, cursor + element * sourceStride * 4, perElement * 4);
            // Each value is converted to the parameter's type and packed tightly at valueBytes
            // apart.
            for (size_t v = 0; v < perElement; ++v)
            {
                StoreValue(out, param.type, scratch[v]);
                out += valueBytes;
            }
        }
        cursor += consumed;
    }
}

// ---- The program ----

GpuProgramMetal::GpuProgramMetal() : m_Stage(0)
{
    m_Level = 2;
    // -1 marks a channel with no attribute, so a new program has an empty channel mask.
    std::memset(m_ChannelAttributes, -1, sizeof(m_ChannelAttributes));
}

GpuProgramMetal::~GpuProgramMetal()
{
    // Releases each function cached under any remap key.
    for (auto& entry : m_Functions)
        MTLRelease(entry.second);
}

GpuProgram* GpuProgramMetal::Create(int programType, const dynamic_array<uint8_t>& blob, CreateGpuProgramOutput& output)
{
    // A program is returned even when the blob is rejected; a rejected one carries the unsupported
    // flag. Only vertex programs report a channel mask, and every other type gets -1.
    GpuProgramMetal* program = MIRUX_NEW(GpuProgramMetal, kMemGfxDevice)();
    program->CreateFromBlob(programType, blob.data(), blob.size());
    output.parameters = MIRUX_NEW(GpuProgramParameters, kMemGfxDevice)();
    output.vertexInputMask = programType == kShaderGpuProgramMetalVS ? int32_t(program->GetChannelMask()) : -1;
    return program;
}

bool GpuProgramMetal::CreateFromBlob(int programType, const uint8_t* blob, size_t size)
{
    // The offset, a terminated entry name before the source, and the source.
    bool valid = blob != nullptr && size >= 4;
    // The offset must lie past the 4-byte word and inside the blob, and a NUL must fall between
    // them so the entry name is terminated.
    uint32_t offset = valid ? ReadWord(blob) : 0;
    if (valid)
        valid = offset > 4 && offset < size && std::memchr(blob + 4, 0, offset - 4) != nullptr;
    if (!valid)
    {
        // An offset at or past the end, as with offset 20 in a 20-byte blob, means there is no
        // source. That returns false without logging or marking the program unsupported.
        if (blob != nullptr && size >= 4 && offset >= size)
            return false;   // a program without source: nothing more to make
        ErrorString("Metal: malformed shader program data");
        m_NotSupported = 1;
        return false;
    }
    const char* entry = reinterpret_cast<const char*>(blob + 4);
    SetSource(programType == kShaderGpuProgramMetalVS ? kStageVertex : kStageFragment, reinterpret_cast<const char*>(blob + offset), size - offset,
        entry);
    // The default function is compiled right away, so a program that fails to compile is marked
    // unsupported at creation.
    if (GetFunction(kMetalNoRemapKey) == nullptr)
        m_NotSupported = 1;
    return m_NotSupported == 0;
}

bool GpuProgramMetal::CreateFromSource(int stage, const char* source, size_t length, const char* entryName)
{
    SetSource(stage, source, length, entryName);
    // Succeeds only if the default-key function compiles and the entry point is found.
    return GetFunction(kMetalNoRemapKey) != nullptr;
}

void GpuProgramMetal::SetSource(int stage, const char* source, size_t length, const char* entryName)
{
    m_Stage = stage;
    m_Kind = stage == kStageVertex ? 1 : 2;
    m_Source.assign(source, length);
    m_EntryName = entryName != nullptr ? entryName : "";
    // Attributes are reset on every call, so only a vertex source leaves channels bound.
    std::memset(m_ChannelAttributes, -1, sizeof(m_ChannelAttributes));
    if (stage == kStageVertex)
        FindChannelAttributes(m_Source, m_ChannelAttributes);
}

void GpuProgramMetal::SetAttributeForChannel(int channel, int attribute)
{
    // Channels outside 0..7 are ignored.
    if (channel >= 0 && channel < 8)
        m_ChannelAttributes[channel] = int8_t(attribute);
}

uint32_t GpuProgramMetal::GetChannelMask() const
{
    // For example, attributes on POSITION (channel 0) and TEXCOORD0 (channel 3) give 0x9.
    uint32_t mask = 0;
    for (int channel = 0; channel < 8; ++channel)
    {
        if (m_ChannelAttributes[channel] >= 0)
            mask |= 1u << channel;
    }
    return mask;
}

MTLFunction* GpuProgramMetal::GetFunction(uint64_t remapKey)
{
    // Only successes are cached, so a failing key is compiled again on every call.
    auto cached = m_Functions.find(remapKey);
    if (cached != m_Functions.end())
        return cached->second;
    if (m_Source.empty())
        return nullptr;
    MTLLibrary* library = CompileMetalLibrary(m_Source.data(), m_Source.size(), true, remapKey);
    if (library == nullptr)
        return nullptr;
    MTLFunction* function = library->newFunction(m_EntryName);
    // The library is released once the function has been taken from it.
    library->release();
    if (function == nullptr)
    {
        ConsolePrint("Metal: Failed to get shader entry point '%s'\n", m_EntryName.c_str());
        return nullptr;
    }
    m_Functions[remapKey] = function;
    return function;
}

const uint8_t* GpuProgramMetal::WriteConstantBuffers(const GpuProgramParameters& params, const uint8_t* buffer, const uint8_t* end,
    const MetalConstantDestination& destination) const
{
    // Metal programs keep every value in constant buffers: loose values are skipped.
    const uint8_t* cursor = buffer;
    // First pass: the loose-value block is bounds-checked entry by entry and skipped, since
    // nothing is written from it.
    for (;;)
    {
        if (TooShort(cursor, end, 4))
            return nullptr;
        const uint32_t header = ReadWord(cursor);
        cursor += 4;
        if (header == kGpuParamBlockEnd)
            break;
        const uint32_t number = header & 0xFFFFu;
        const dynamic_array<ValueParameter>& loose = params.GetValueParams();
        if (number >= loose.size())
            return nullptr;
        const ValueParameter& param = loose[number];
        const size_t elementBytes = (param.flags & kValueParamFlagMatrix) ? 64 : (param.columnCount == 1 ? 4 : 16);
        const size_t consumed = elementBytes * std::max(1u, header >> 16);
        if (TooShort(cursor, end, consumed))
            return nullptr;
        cursor += consumed;
    }
    // Second pass: the stream holds one value block per constant buffer, in buffer order. A buffer
    // with no slot gets a null target, so its block is only stepped over.
    for (int c = 0; c < params.GetConstantBufferCount(); ++c)
    {
        const ConstantBuffer& cb = params.GetConstantBuffer(c);
        uint8_t* target = nullptr;
        uint32_t size = 0;
        // Bind points index a 31-slot table: others have no place to go.
        if (cb.bindPoint >= 0 && cb.bindPoint < 31 && destination.block != nullptr && destination.offsets[cb.bindPoint] != 0xFFFFFFFFu)
        {
            target = destination.block + destination.offsets[cb.bindPoint];
            // The write size is the smaller of the buffer's declared size (negative counts as 0)
            // and the slot's size.
            size = std::min<uint32_t>(uint32_t(std::max(0, cb.size)), destination.sizes[cb.bindPoint]);
        }
        cursor = WriteMetalValueBlock(target, size, cb, cursor, end);
        if (cursor == nullptr)
            return nullptr;
    }
    return cursor;
}
