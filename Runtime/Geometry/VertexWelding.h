// Welding of identical vertices before a collision mesh is built: the
// positions (and skinning records) are compacted to the unique ones and a
// 16-bit triangle index list is remapped onto them.
//
// Vertices match when their three floats compare equal and, with skinning
// records, their weights differ by at most 0.000001 each and their bone
// indices are equal. Buckets come from the floats' bit patterns, so 0.0 and
// -0.0 merge only when they happen to share a bucket.
//
// Threading: pure functions of their arguments.
//
//   dynamic_array<int32_t> remap(kMemTempAlloc);
//   if (WeldVertices(positions, indices, remap))
//       ... positions shrank, indices point at the unique vertices
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/SkinVertices.h"
#include "Runtime/Math/Vector3f.h"

// True when vertices were merged. Without a merge the index list stays as
// it was; remap always ends with one entry per input vertex. `skin` may be
// null or empty; otherwise it holds one record per vertex.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence4>* skin, dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap);
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap);
