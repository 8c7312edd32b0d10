// 4x4 matrix copies and products, single and over arrays: the inner loops of
// the skinned-mesh, batching and transform code. Matrices are Matrix4x4f
// (column-major); arrays of them are contiguous.
//
// Threading: pure functions; concurrent calls must write disjoint outputs.
//
// Limits: unlike the general rule for kernels, every output here may alias
// any input (each result is formed before it is stored).
//
//   // Bone matrices: root · bone world matrix · bind pose, in place.
//   MultiplyMatrixArrayWithBase4x4(&root, boneWorld, bindPoses, boneWorld, boneCount);
#pragma once

#include <cstddef>

#include "Runtime/Math/Matrix4x4.h"

void CopyMatrix4x4(const Matrix4x4f* source, Matrix4x4f* destination);

// out = lhs · rhs: out column j = Σk lhs column k · rhs(row k, column j).
void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out);

// out[i] = (base · a[i]) · b[i] for i below count (0 does nothing).
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
