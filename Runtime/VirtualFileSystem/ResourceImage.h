// A resource file held whole in memory: the companions of a serialized file
// with the extensions "resG" and "res", whose bytes objects read through
// their cached readers.
//
// Threading: built on one thread, then only read (any thread).
//
// Limits: the file must fit 32 bits of length; a larger file, one that cannot
// be opened or allocated, or a short read logs
// "Resource image couldn't be loaded completely". A file too large or not
// allocated leaves the image empty; a short read keeps the bytes read.
//
//   ResourceImage* image = MIRUX_NEW(ResourceImage, kMemFile)("Data/level0.resG");
//   const uint8_t* bytes = image->GetData();
//   MIRUX_DELETE(image, kMemFile);
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

class ResourceImage
{
public:
    explicit ResourceImage(const core::string& path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    // 16-byte aligned, label Resource; null when empty.
    uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    uint32_t m_Size;
};
