// fuzz-textureread: arbitrary bytes as a stored two-dimensional texture,
// read both ways (the stream reader, and the checked reader under the
// current layout's type tree, plain and byte-swapped), then uploaded to a
// device that records what reaches it. A read whose sizes cannot hold its
// pixel bytes must be refused; nothing may read past a buffer.
//
// Seeds: readable and unreadable RGBA32 textures with mips, a DXT1 one, a
// streamed one, the version-1 form (one mip flag byte for the mip count) and
// a byte-swapped one, written from the engine's own stream writer, in
// "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "fuzz/FuzzSupport.h"

namespace
{
TypeTree* g_TextureFuzzTree = nullptr;
RecordingGfxDevice* g_TextureFuzzDevice = nullptr;

void RegisterTextureFuzzClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    Texture::RegisterClass(registry);
    Texture2D::RegisterClass(registry);
    registry.InitializeAllTypes();
}

void WriteTextureFuzzSeed(const std::string& path, const dynamic_array<uint8_t>& bytes)
{
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

dynamic_array<uint8_t> TextureFuzzBytes(int width, int height, int format, bool mips, bool readable, const char* streamPath, uint32_t options)
{
    Texture2D* texture = NewObject<Texture2D>(kMemTexture);
    texture->InitTexture(width, height, format, mips ? uint32_t(Texture2D::kMipmapMask) : 0u, 1, -1, nullptr);
    texture->SetReadable(readable);
    if (SharedTextureData* data = texture->GetPixelData())
    {
        for (size_t i = 0; i < data->GetDataSize(); ++i)
            data->GetData()[i] = uint8_t(i * 29);
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*texture, bytes, options);
    DestroySingleObject(texture);
    if (streamPath != nullptr)
    {
        // The stored path is the last field: swap the empty one for this one.
        const uint32_t length = uint32_t(std::strlen(streamPath));
        bytes.resize_uninitialized(bytes.size() - 4);
        const uint8_t* lengthBytes = reinterpret_cast<const uint8_t*>(&length);
        bytes.insert(bytes.end(), lengthBytes, lengthBytes + 4);
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(streamPath), reinterpret_cast<const uint8_t*>(streamPath) + length);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    return bytes;
}

void WriteTextureFuzzSeeds(const std::string& folder)
{
    RegisterTextureFuzzClasses();
    WriteTextureFuzzSeed(folder + "/seed-readable", TextureFuzzBytes(8, 4, 4, true, true, nullptr, 0));
    WriteTextureFuzzSeed(folder + "/seed-unreadable", TextureFuzzBytes(4, 4, 4, true, false, nullptr, 0));
    WriteTextureFuzzSeed(folder + "/seed-dxt1", TextureFuzzBytes(6, 6, 10, false, true, nullptr, 0));
    WriteTextureFuzzSeed(folder + "/seed-streamed", TextureFuzzBytes(4, 4, 4, false, false, "sharedassets0.resS", 0));
    WriteTextureFuzzSeed(folder + "/seed-swapped", TextureFuzzBytes(4, 4, 4, true, true, nullptr, kSwapEndianess));
    // Version 1: a mip flag byte where the mip count was (the empty name
    // takes the first 4 bytes, the count sits at byte 20).
    dynamic_array<uint8_t> old = TextureFuzzBytes(4, 4, 4, true, true, nullptr, 0);
    dynamic_array<uint8_t> first(kMemTempAlloc);
    first.insert(first.end(), old.begin(), old.begin() + 20);
    first.push_back(1);
    first.push_back(old[24]);
    first.push_back(0);
    first.push_back(0);
    first.insert(first.end(), old.begin() + 28, old.end());
    WriteTextureFuzzSeed(folder + "/seed-version1", first);
}

void UploadTextureFuzzTexture(Texture2D& texture)
{
    texture.CheckConsistency();
    if (texture.GetPixelData() != nullptr)
        texture.UploadTexture();
    g_TextureFuzzDevice->uploads.clear();
    g_TextureFuzzDevice->textureParams.clear();
    g_TextureFuzzDevice->textureNames.clear();
    g_TextureFuzzDevice->deletedTextures.clear();
    texture.MainThreadCleanup();
}

void ReadCheckedTextureFuzz(dynamic_array<uint8_t>& bytes, uint32_t options)
{
    Texture2D* checked = NewObject<Texture2D>(kMemTexture);
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(options, kMemTexture, g_TextureFuzzTree->Root(), &memory, 0, bytes.size());
    checked->VirtualTransfer(reader);
    reader.EndReadObject();
    UploadTextureFuzzTexture(*checked);
    DestroySingleObject(checked);
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const int result = FuzzInitialize(argc, argv, WriteTextureFuzzSeeds);
    RegisterTextureFuzzClasses();
    g_TextureFuzzDevice = new RecordingGfxDevice();
    SetGfxDevice(g_TextureFuzzDevice);
    SetUnderlyingGfxDevice(g_TextureFuzzDevice);
    GetGraphicsCaps().npotSupport = 1;
    GetGraphicsCaps().maxTextureSize = 4096;
    Texture::InitializeTextureState();
    Texture2D* layout = NewObject<Texture2D>(kMemTexture);
    g_TextureFuzzTree = new TypeTree(kMemTypeTree);
    GenerateTypeTree(*layout, *g_TextureFuzzTree, 0);
    DestroySingleObject(layout);
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.insert(bytes.end(), data, data + size);

    Texture2D* streamed = NewObject<Texture2D>(kMemTexture);
    ReadObjectFromMemory(*streamed, bytes, 0);
    UploadTextureFuzzTexture(*streamed);
    DestroySingleObject(streamed);

    ReadCheckedTextureFuzz(bytes, 0);
    ReadCheckedTextureFuzz(bytes, kSwapEndianess);
    return 0;
}
