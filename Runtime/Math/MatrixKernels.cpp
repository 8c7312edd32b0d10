#include "Runtime/Math/MatrixKernels.h"

#include <cstring>

#include "Runtime/Math/SimdFloat4.h"

void CopyMatrix4x4(const Matrix4x4f* source, Matrix4x4f* destination)
{
    memmove(destination->m_Data, source->m_Data, sizeof(destination->m_Data));
}

// All of lhs is loaded before the first store and each rhs column is read
// before its out column is written, so out may be lhs or rhs.
void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    const SimdFloat4 c0 = SimdLoad(lhs->m_Data + 0);
    const SimdFloat4 c1 = SimdLoad(lhs->m_Data + 4);
    const SimdFloat4 c2 = SimdLoad(lhs->m_Data + 8);
    const SimdFloat4 c3 = SimdLoad(lhs->m_Data + 12);
    for (int column = 0; column < 4; ++column)
    {
        const float* r = rhs->m_Data + column * 4;
        const float r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3];
        SimdFloat4 sum = SimdMul(c0, SimdSplat(r0));
        sum = SimdMulAdd(c1, SimdSplat(r1), sum);
        sum = SimdMulAdd(c2, SimdSplat(r2), sum);
        sum = SimdMulAdd(c3, SimdSplat(r3), sum);
        SimdStore(out->m_Data + column * 4, sum);
    }
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    // A copy, so that base may even be one of the outputs.
    const Matrix4x4f baseCopy = *base;
    for (size_t i = 0; i < count; ++i)
    {
        Matrix4x4f baseTimesA;
        MultiplyMatrices4x4(&baseCopy, &a[i], &baseTimesA);
        MultiplyMatrices4x4(&baseTimesA, &b[i], &out[i]);
    }
}
