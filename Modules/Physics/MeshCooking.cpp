/*
 * Turns a collision mesh source into cooked physics data. ExtractCollisionMeshData checks and
 * gathers positions and 16-bit triangle indices, expanding strip submeshes and welding vertices.
 * CookMeshToStream then hands them to the kit's cooker as a triangle or convex description.
 * CookAndCreateMesh and CookMeshToBuffer wrap that cook in a CookingScope, which holds the file's
 * mutex and puts the cooker's parameters back on exit, so each can change one parameter for its
 * own cook. CreateMeshFromCookedData makes a kit mesh from bytes cooked earlier, without the
 * cooker.
 */
#include "Modules/Physics/MeshCooking.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "Modules/Physics/MemoryStream.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameCode/GameObjectQueries.h"
#include "Runtime/Geometry/TriangleStrips.h"
#include "Runtime/Geometry/VertexWelding.h"
#include "Runtime/Interfaces/CollisionMeshSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/Format.h"

using namespace PhysicsWorld;

namespace
{
// Transform-type bit tested by the triangle-mesh cook; when set, the cook asks for flipped
// normals.
const uint32_t kMirroredTransform = 4;

// Only reached for topologies that extraction rejects, so triangles and strips fall to the
// default.
const char* TopologyName(int32_t topology)
{
    switch (topology)
    {
    case kPrimitiveQuads:
        return "Quads";
    case kPrimitiveLines:
        return "Lines";
    case kPrimitiveLineStrip:
        return "LineStrip";
    case kPrimitivePoints:
        return "Points";
    default:
        return "Unknown type";
    }
}

bool IsFiniteBits(float value)
{
    uint32_t bits;
    // Reads the float's bits through memcpy rather than comparing values. NaN and infinity are
    // caught by an exponent field of all ones; every other value, denormals included, passes.
    std::memcpy(&bits, &value, 4);
    return (bits & 0x7F800000u) != 0x7F800000u;
}

void ExtractionError(CollisionMeshSource& mesh, const core::string& text)
{
    const core::string message = text + " " + FormatMeshContext(&mesh);
    ErrorStringObject(message.c_str(), mesh.GetMeshObject().GetInstanceID());
}

// One cook at a time: meshes cook on the loading thread too, and the
// cooker's parameters are changed for the length of a cook.
std::mutex s_CookingLock;

// The kit's cooker with its parameters changed for one cook.
class CookingScope
{
public:
    // Members are initialised in declaration order, so the lock is held before the parameters are
    // read and saved. The destructor restores them while the lock is still held, because m_Lock,
    // declared first, is destroyed last.
    explicit CookingScope(Cooking& cooking) : m_Lock(s_CookingLock), m_Cooking(cooking), m_Saved(cooking.GetParams()) {}
    ~CookingScope() { m_Cooking.SetParams(m_Saved); }
    // Gives the parameters saved at entry as the base for the caller's change, not the cooker's
    // current ones.
    CookingParams Copy() const { return m_Saved; }

private:
    std::lock_guard<std::mutex> m_Lock;
    Cooking& m_Cooking;
    CookingParams m_Saved;
};
}

core::string FormatMeshAssetPath(CollisionMeshSource* mesh)
{
    if (mesh == nullptr)
        return core::string();
    return core::string("Mesh asset path \"\"");
}

core::string FormatMeshContext(CollisionMeshSource* mesh)
{
    // A null mesh still yields a context string: a null owner is passed for the path, and the name
    // part stays as empty quotes.
    core::string text = FormatSceneHierarchyPath(mesh != nullptr ? mesh->GetMeshOwner() : nullptr);
    text += ", ";
    text += FormatMeshAssetPath(mesh);
    text += " Mesh name \"";
    if (mesh != nullptr)
        text += mesh->GetMeshName();
    text += "\"";
    return text;
}

bool ExtractCollisionMeshData(CollisionMeshSource& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& scratch)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.IsVertexDataAccessible())
    {
        ExtractionError(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    vertices.resize_uninitialized(vertexCount);
    // Returns false without logging if the array did not reach the vertex count.
    if (vertices.size() != vertexCount)
        return false;
    mesh.GetVertices(vertices.data());
    // Every position is checked before any index work, so one non-finite component anywhere fails
    // the whole mesh, naming the first bad vertex.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& v = vertices[i];
        if (!IsFiniteBits(v.x) || !IsFiniteBits(v.y) || !IsFiniteBits(v.z))
        {
            ExtractionError(mesh, FormatString("Failed extracting collision mesh because vertex at index %i contains a non-finite value (%f, %f, %f).", int(i),
                double(v.x), double(v.y), double(v.z)));
            return false;
        }
    }

    // Indices from all submeshes are appended into this one array, so it is emptied first.
    indices.clear_dealloc();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const uint16_t* source = mesh.GetSubMeshIndices(s);
        const uint32_t count = mesh.GetSubMeshIndexCount(s);
        if (source == nullptr)
        {
            ExtractionError(mesh, FormatString("Failed getting triangles. Submesh %u has no indices.", s));
            return false;
        }
        const int32_t topology = mesh.GetSubMeshTopology(s);
        if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip)
        {
            core::string text = FormatString("Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either \"%s\" or \"%s\".", s,
                TopologyName(topology), "TriangleStrip", "Triangles");
            if (topology == kPrimitiveQuads)
                text += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            ExtractionError(mesh, text);
            return false;
        }
        // A cook must never read past the vertices, whatever the mesh holds.
        for (uint32_t k = 0; k < count; ++k)
        {
            if (source[k] >= vertexCount)
            {
                ExtractionError(mesh, FormatString("Failed getting triangles. Submesh %u has index %u past the %u vertices.", s, unsigned(source[k]), vertexCount));
                return false;
            }
        }
        if (topology == kPrimitiveTriangleStrip)
        {
            // A strip is converted to separate triangles appended after earlier submeshes'
            // indices.
            AppendStripAsTriangles(source, count, indices);
        }
        else
        {
            const size_t start = indices.size();
            // A triangle list keeps whole triangles only: a count of 10 gives 9 indices, dropping
            // the trailing one.
            const size_t whole = count / 3 * 3;
            indices.resize_uninitialized(start + whole);
            if (whole != 0)
                std::memcpy(indices.data() + start, source, whole * sizeof(uint16_t));
        }
    }
    // Welding runs once, over the combined arrays of all submeshes; scratch receives the remap.
    WeldVertices(vertices, indices, scratch);
    return true;
}

bool CookMeshToStream(CollisionMeshSource& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformType, MemoryStream& stream)
{
    Cooking* cooking = GetPhysicsKit().cooking;
    if (cooking == nullptr)
        return false;
    // Working arrays for this one cook, released when it returns.
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> scratch(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, vertices, indices, scratch))
        return false;
    // Positions are transformed in place, with input and output sharing the same buffer and
    // stride.
    if (transformType != 0)
        TransformPoints3x3(matrix, vertices.data(), sizeof(Vector3f), vertices.data(), sizeof(Vector3f), vertices.size());

    if (!convex)
    {
        TriangleMeshDesc desc;
        desc.points = BoundedData(uint32_t(vertices.size()), sizeof(Vector3f), vertices.data());
        // Triangle count is the index count over three, each entry three 16-bit indices wide; 12
        // indices describe 4 triangles of 6 bytes each.
        desc.triangles = BoundedData(uint32_t(indices.size() / 3), 3 * sizeof(uint16_t), indices.data());
        // Only the mirrored bit decides flipping: transform type 5 gives 5 & 4 = 4 and flips,
        // while 3 gives 0 and does not.
        desc.flags = kMesh16BitIndices | ((transformType & kMirroredTransform) != 0 ? kMeshFlipNormals : 0u);
        return cooking->CookTriangleMesh(desc, stream);
    }
    // A convex cook passes positions only; the welded indices gathered above are not used.
    ConvexMeshDesc desc;
    desc.points = BoundedData(uint32_t(vertices.size()), sizeof(Vector3f), vertices.data());
    desc.flags = kConvexComputeConvex | (inflate ? kConvexInflate : 0u);
    desc.vertexLimit = 256;
    const bool cooked = cooking->CookConvexMesh(desc, stream);
    // Only a convex failure is logged here; a failing triangle cook returns false without a
    // message.
    if (!cooked)
    {
        const core::string text = FormatString(
            "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
            mesh.GetMeshName());
        ErrorStringObject(text.c_str(), mesh.GetMeshObject().GetInstanceID());
    }
    return cooked;
}

void* CookAndCreateMesh(CollisionMeshSource& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformType, float skinWidth)
{
    PhysicsKitState& kit = GetPhysicsKit();
    if (kit.cooking == nullptr || kit.physics == nullptr)
        return nullptr;
    MemoryStream stream(kMemTempAlloc);
    void* kitMesh = nullptr;
    {
        // The scope covers both the cook and the kit mesh creation, so both run under the lock,
        // and the parameters are restored before the result is returned.
        CookingScope scope(*kit.cooking);
        CookingParams params = scope.Copy();
        // Only skin width differs from the saved set; every other parameter is kept.
        params.skinWidth = skinWidth;
        kit.cooking->SetParams(params);
        if (CookMeshToStream(mesh, convex, inflate, matrix, transformType, stream))
        {
            if (convex)
                kitMesh = kit.physics->CreateConvexMesh(stream);
            else
                kitMesh = kit.physics->CreateTriangleMesh(stream);
        }
    }
    // Null if the cook failed; otherwise whatever the kit's create call returned.
    return kitMesh;
}

void CookMeshToBuffer(CollisionMeshSource& mesh, bool convex, bool inflate, bool bigEndianTarget, dynamic_array<uint8_t>& bytes)
{
    // Cleared first so that every early return leaves an empty buffer.
    bytes.clear();
    PhysicsKitState& kit = GetPhysicsKit();
    if (kit.cooking == nullptr)
        return;
    MemoryStream stream(kMemTempAlloc);
    // The scope lasts to the end of the function, so the copy out of the stream also happens under
    // the lock.
    CookingScope scope(*kit.cooking);
    CookingParams params = scope.Copy();
    params.targetPlatform = bigEndianTarget ? kCookingTargetBigEndianConsole : kCookingTargetPC;
    kit.cooking->SetParams(params);
    // Identity matrix and transform type 0, so positions stay in mesh space and triangles are
    // never flipped.
    if (!CookMeshToStream(mesh, convex, inflate, Matrix4x4f::identity, 0, stream))
        return;
    bytes.resize_uninitialized(size_t(stream.GetWrittenLength()));
    // Copies only when the resize reached the full written length and something was written.
    if (bytes.size() == stream.GetWrittenLength() && !bytes.empty())
        std::memcpy(bytes.data(), stream.GetData(), bytes.size());
}

void* CreateMeshFromCookedData(bool convex, const void* bytes, size_t length)
{
    PhysicsKitState& kit = GetPhysicsKit();
    // No cooker or lock is involved here, since the bytes are already cooked.
    if (kit.physics == nullptr || bytes == nullptr || length == 0)
        return nullptr;
    MemoryStream stream(kMemPhysics, bytes, length);
    if (convex)
        return kit.physics->CreateConvexMesh(stream);
    return kit.physics->CreateTriangleMesh(stream);
}
