/*
 * Serialises CookedMeshData into a fixed little-endian layout and parses it back with strict
 * checks. WriteCookedMesh builds the whole image in a Writer and hands it to the stream in a
 * single Write. ReadCookedMesh first pulls the entire stream into memory through ReadAll. It then
 * checks the header fields, and that the bytes left equal exactly what the counts imply, before
 * decoding anything with Reader. Both sides must keep one field order: header, inflation (convex
 * only), vertices, indices, then source triangles (triangle meshes only).
 */
#include "Platform/PhysicsWorld/CookedMeshFormat.h"

#include <cmath>
#include <cstring>

#include "Platform/PhysicsWorld/Stream.h"

namespace PhysicsWorld
{
namespace
{
const uint8_t kMagic[4] = {'M', 'X', 'C', 'M'};
// Far beyond any mesh with 16-bit indices; keeps a forged count from
// asking for gigabytes before the length check can refuse it.
const uint32_t kMaxTriangles = 1u << 24;

// Appends each value lowest byte first, so the bytes come out the same whatever the host's byte
// order.
class Writer
{
public:
    void U32(uint32_t value)
    {
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + 4);
    }
    void U16(uint16_t value)
    {
        m_Bytes.push_back(uint8_t(value));
        m_Bytes.push_back(uint8_t(value >> 8));
    }
    // The memcpy moves the float's bit pattern unchanged into an integer; NaN and infinity are
    // written as they are, and only the reader refuses them.
    void F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void Raw(const uint8_t* bytes, size_t count) { m_Bytes.insert(m_Bytes.end(), bytes, bytes + count); }
    void Reserve(size_t count) { m_Bytes.reserve(count); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Reads at m_At with no bounds check of its own, so callers must first prove that enough bytes
// remain; ReadCookedMesh does this by comparing Remaining with the expected length before the
// first payload read. It keeps a reference to the vector, which must outlive it.
class Reader
{
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    bool Has(size_t count) const { return m_Bytes.size() - m_At >= count; }
    uint32_t U32()
    {
        const uint8_t* b = &m_Bytes[m_At];
        m_At += 4;
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    uint16_t U16()
    {
        const uint8_t* b = &m_Bytes[m_At];
        m_At += 2;
        return uint16_t(b[0] | (b[1] << 8));
    }
    float F32()
    {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    size_t Remaining() const { return m_Bytes.size() - m_At; }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_At = 0;
};

// Reads 4096-byte chunks until a short read, which is taken as the end of the stream; a stream
// whose length is a multiple of 4096 ends with one more read that returns 0. The loop gives up
// past 1 GiB, so an endless stream cannot grow the buffer without limit.
bool ReadAll(InputStream& stream, std::vector<uint8_t>& bytes)
{
    uint8_t chunk[4096];
    for (;;)
    {
        const uint32_t got = stream.Read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk)
            return true;
        // A cooked mesh of 16-bit indices never comes near this.
        if (bytes.size() > (size_t(1) << 30))
            return false;
    }
}
}

bool WriteCookedMesh(const CookedMeshData& data, OutputStream& stream)
{
    Writer out;
    const size_t triangles = data.indices.size() / 3;
    // 24 covers the 20-byte header plus the convex inflation field; then 12 bytes per vertex, 2
    // per index and 4 per remap entry. For the four-vertex floor with two triangles this reserves
    // 92 bytes, of which 88 are written.
    out.Reserve(24 + data.vertices.size() * 12 + data.indices.size() * 2 + data.remap.size() * 4);
    out.Raw(kMagic, 4);
    out.U32(kCookedMeshVersion);
    out.U32(data.kind);
    out.U32(uint32_t(data.vertices.size()));
    out.U32(uint32_t(triangles));
    if (data.kind == kCookedConvexMesh)
        out.F32(data.inflation);
    for (const Vec3& v : data.vertices)
    {
        out.F32(v.x);
        out.F32(v.y);
        out.F32(v.z);
    }
    for (size_t i = 0; i < triangles * 3; ++i)
        out.U16(data.indices[i]);
    if (data.kind == kCookedTriangleMesh)
    {
        // A remap shorter than the triangle count is padded with each triangle's own number, so
        // the reader's length check still matches.
        for (size_t t = 0; t < triangles; ++t)
            out.U32(t < data.remap.size() ? data.remap[t] : uint32_t(t));
    }
    const std::vector<uint8_t>& bytes = out.Bytes();
    // Write reports how many bytes it took; anything short of the full image returns false.
    return stream.Write(bytes.data(), uint32_t(bytes.size())) == bytes.size();
}

bool ReadCookedMesh(InputStream& stream, CookedMeshKind expected, CookedMeshData& data)
{
    std::vector<uint8_t> bytes;
    // 20 bytes is the fixed header: magic, version, kind, vertex count and triangle count, 4 bytes
    // each.
    if (!ReadAll(stream, bytes) || bytes.size() < 20 || std::memcmp(bytes.data(), kMagic, 4) != 0)
        return false;
    Reader in(bytes);
    in.U32();
    const uint32_t version = in.U32();
    const uint32_t kind = in.U32();
    const uint32_t vertexCount = in.U32();
    const uint32_t triangleCount = in.U32();
    // 65536 vertices is the most that 16-bit indices (0 to 65535) can name.
    if (version != kCookedMeshVersion || kind != expected || vertexCount == 0 || vertexCount > 65536 || triangleCount == 0 ||
        triangleCount > kMaxTriangles)
        return false;
    const bool convex = kind == kCookedConvexMesh;
    if (convex && (vertexCount < 4 || vertexCount > kMaxConvexVertices))
        return false;
    // Example for the floor triangle mesh, with 4 vertices and 2 triangles: 0 + 48 + 12 + 8 = 68
    // bytes after the header. The sum is done in 64 bits so that counts up to their caps cannot
    // wrap. An exact match refuses both truncated input and trailing bytes.
    const uint64_t expectedLength = uint64_t(convex ? 4 : 0) + uint64_t(vertexCount) * 12 + uint64_t(triangleCount) * 6 +
        (convex ? 0 : uint64_t(triangleCount) * 4);
    if (in.Remaining() != expectedLength)
        return false;

    data.kind = CookedMeshKind(kind);
    // Only a convex mesh carries this field; a triangle mesh gets 0, which passes the check below.
    data.inflation = convex ? in.F32() : 0.0f;
    if (!std::isfinite(data.inflation) || data.inflation < 0.0f)
        return false;
    data.vertices.resize(vertexCount);
    for (Vec3& v : data.vertices)
    {
        v.x = in.F32();
        v.y = in.F32();
        v.z = in.F32();
        if (!v.IsFinite())
            return false;
    }
    data.indices.resize(size_t(triangleCount) * 3);
    for (uint16_t& index : data.indices)
    {
        index = in.U16();
        if (index >= vertexCount)
            return false;
    }
    data.remap.clear();
    if (!convex)
    {
        data.remap.resize(triangleCount);
        for (uint32_t& source : data.remap)
            source = in.U32();
    }
    return true;
}
}
