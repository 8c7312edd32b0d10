// Mesh cooking: collision data taken from a mesh (positions, and triangles
// from its triangle and strip submeshes, identical vertices welded), cooked
// by the kit's cooker into our bytes and made into kit meshes. The physics
// module offers these to the rest of the engine through IPhysics.
//
// Each cook sets the cooker's parameters for its own use and puts the
// saved ones back, whatever the outcome; failures are logged with the mesh
// as context and give null or false.
//
// Threading: any thread (a mesh cooks while it loads); cooks take turns,
// since the cooker's parameters are shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

class CollisionMeshSource;
class Matrix4x4f;
class MemoryStream;

// A PhysicsWorld::ConvexMesh* when convex, else a PhysicsWorld::TriangleMesh*;
// null when extraction or cooking fails or the kit is stopped. The vertices
// are transformed by `matrix` when `transformType` is not 0; bit 4
// (mirrored) flips the triangles.
void* CookAndCreateMesh(CollisionMeshSource& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformType, float skinWidth);
// The cooked bytes without a kit mesh; empty on failure.
void CookMeshToBuffer(CollisionMeshSource& mesh, bool convex, bool inflate, bool bigEndianTarget, dynamic_array<uint8_t>& bytes);
bool CookMeshToStream(CollisionMeshSource& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformType, MemoryStream& stream);
// Positions and 16-bit triangle indices of the mesh, welded (scratch holds
// the remap). False without vertices (silently), for CPU-inaccessible
// data, non-finite positions, submeshes without indices or of another
// topology than triangles or strips, and indices past the vertices.
bool ExtractCollisionMeshData(CollisionMeshSource& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& scratch);
// A kit mesh from our cooked bytes (the mesh's baked data), else null.
void* CreateMeshFromCookedData(bool convex, const void* bytes, size_t length);

// The owner's scene hierarchy path, ", ", the asset path and the mesh's name.
core::string FormatMeshContext(CollisionMeshSource* mesh);
// "Mesh asset path \"\"" (the player knows no asset paths); empty for no mesh.
core::string FormatMeshAssetPath(CollisionMeshSource* mesh);
