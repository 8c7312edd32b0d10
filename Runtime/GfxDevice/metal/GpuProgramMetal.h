// A Metal GPU program: one vertex or fragment function in the layer's
// shading dialect, compiled at run time from its source. The render-pass code
// may map a fragment program's colour outputs and framebuffer inputs to other
// attachments, so a program keeps one function per remap key; the key
// 0x0123456701234567 compiles the source exactly as stored.
//
// Program data of types 23 (vertex) and 24 (fragment): a 32-bit offset of
// the source text, the zero-terminated entry name, then the source up to the
// end. A blob that cannot hold these is refused: the program has no source
// and is not supported.
//
// Vertex inputs: the dialect's `MTL_ATTRIBUTE(i) in ... in_POSITION0;` names
// (in_POSITION0, in_NORMAL0, in_COLOR0, in_TEXCOORD0 to 3, in_TANGENT0) tell
// which engine vertex channel feeds attribute i.
//
// Threading: made on the main thread, used by the thread that executes the
// device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/GfxDevice/GpuProgram.h"

class GpuProgramParameters;
class MTLFunction;
class MTLLibrary;
struct ConstantBuffer;

// The key under which a source compiles as stored.
const uint64_t kMetalNoRemapKey = 0x0123456701234567ull;

// Compiles a library of the dialect; any other key than the no-remap one
// prefixes the source with the XLT_REMAP_I and XLT_REMAP_O tables. Errors
// (also warnings that come with a library) print "%s\n%s\n\n" and the source.
// Null on failure; the caller owns the library.
MTLLibrary* CompileMetalLibrary(const char* source, size_t length, bool fastMath, uint64_t remapKey);

// Where ApplyParameters writes constant buffers: the current block of the
// device's constant data and the offset of each bind point in it.
struct MetalConstantDestination
{
    uint8_t* block = nullptr;
    const uint32_t* offsets = nullptr;   // 31 entries
    const uint32_t* sizes = nullptr;     // 31 entries: bytes reserved at each bind point
};

// Writes one value block of a constant buffer at destination (of the
// buffer's size); returns the cursor behind the block, or null when the
// block names a parameter the buffer does not have. Values that would land
// past the buffer's end are not written.
const uint8_t* WriteMetalValueBlock(uint8_t* destination, uint32_t destinationSize, const ConstantBuffer& buffer, const uint8_t* cursor, const uint8_t* end);

class GpuProgramMetal : public GpuProgram
{
public:
    enum { kStageVertex = 1, kStageFragment = 2 };

    GpuProgramMetal();
    ~GpuProgramMetal() override;

    // The factory of program types 23 and 24; the parameter table it returns
    // is empty for the shader system to fill.
    static GpuProgram* Create(int programType, const dynamic_array<uint8_t>& blob, CreateGpuProgramOutput& output);
    bool CreateFromBlob(int programType, const uint8_t* blob, size_t size);
    // For sources the engine holds itself; true when a function was made.
    bool CreateFromSource(int stage, const char* source, size_t length, const char* entryName);

    // The cached or newly compiled function for the key, or null (failures
    // are not cached, so a later call tries again).
    MTLFunction* GetFunction(uint64_t remapKey);
    size_t GetFunctionCount() const { return m_Functions.size(); }

    // Writes the stage's constant buffers from a parameter buffer; returns
    // the cursor at the texture section, or null for a malformed buffer.
    const uint8_t* WriteConstantBuffers(const GpuProgramParameters& params, const uint8_t* buffer, const uint8_t* end,
        const MetalConstantDestination& destination) const;

    int GetStage() const { return m_Stage; }
    const std::string& GetSource() const { return m_Source; }
    const std::string& GetEntryName() const { return m_EntryName; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    // The attribute index the vertex channel feeds, or -1.
    int GetAttributeForChannel(int channel) const { return channel >= 0 && channel < 8 ? m_ChannelAttributes[channel] : -1; }
    void SetAttributeForChannel(int channel, int attribute);
    // Channels with an attribute (bit i: channel i).
    uint32_t GetChannelMask() const;

private:
    void SetSource(int stage, const char* source, size_t length, const char* entryName);

    std::string m_Name;
    std::string m_Source;
    std::string m_EntryName;
    std::map<uint64_t, MTLFunction*> m_Functions;   // strong
    int32_t m_Stage;
    int8_t m_ChannelAttributes[8];
};
