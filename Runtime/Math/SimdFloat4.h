// Four float lanes for the math kernels: SSE registers where the processor
// has them, a plain four-float struct elsewhere. Only the operations the
// kernels need; lane 3 of a position or direction carries whatever the
// matrix's bottom row gives and is never stored.
//
// Threading: pure functions.
//
// Limits: Load and Store move 16 bytes; Store3 writes exactly 12. Pointers
// need only 4-byte alignment. Comparisons follow the scalar operators.
//
//   SimdFloat4 p = SimdMulAdd(column0, SimdSplat(x), column3);
//   SimdStore3(out, p);
#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

typedef __m128 SimdFloat4;

inline SimdFloat4 SimdLoad(const float* p) { return _mm_loadu_ps(p); }
inline SimdFloat4 SimdSplat(float v) { return _mm_set1_ps(v); }
inline SimdFloat4 SimdAdd(SimdFloat4 a, SimdFloat4 b) { return _mm_add_ps(a, b); }
inline SimdFloat4 SimdSub(SimdFloat4 a, SimdFloat4 b) { return _mm_sub_ps(a, b); }
inline SimdFloat4 SimdMul(SimdFloat4 a, SimdFloat4 b) { return _mm_mul_ps(a, b); }
// Per lane: `ifEqual` where a == b (never for NaN), else `otherwise`.
inline SimdFloat4 SimdSelectEqual(SimdFloat4 a, SimdFloat4 b, SimdFloat4 ifEqual, SimdFloat4 otherwise)
{
    const __m128 equal = _mm_cmpeq_ps(a, b);
    return _mm_or_ps(_mm_and_ps(equal, ifEqual), _mm_andnot_ps(equal, otherwise));
}
// a·b + c.
inline SimdFloat4 SimdMulAdd(SimdFloat4 a, SimdFloat4 b, SimdFloat4 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
inline void SimdStore(float* p, SimdFloat4 v) { _mm_storeu_ps(p, v); }
// Bit i set where lane i of a differs from lane i of b (NaN always differs).
inline int SimdNotEqualMask(SimdFloat4 a, SimdFloat4 b) { return _mm_movemask_ps(_mm_cmpneq_ps(a, b)); }
inline void SimdStore3(float* p, SimdFloat4 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    const float z = _mm_cvtss_f32(_mm_movehl_ps(v, v));
    memcpy(p + 2, &z, sizeof(z));
}

#else

struct SimdFloat4
{
    float lane[4];
};

inline SimdFloat4 SimdLoad(const float* p)
{
    SimdFloat4 r;
    memcpy(r.lane, p, sizeof(r.lane));
    return r;
}
inline SimdFloat4 SimdSplat(float v) { return SimdFloat4{ { v, v, v, v } }; }
inline SimdFloat4 SimdAdd(SimdFloat4 a, SimdFloat4 b)
{
    return SimdFloat4{ { a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2], a.lane[3] + b.lane[3] } };
}
inline SimdFloat4 SimdSub(SimdFloat4 a, SimdFloat4 b)
{
    return SimdFloat4{ { a.lane[0] - b.lane[0], a.lane[1] - b.lane[1], a.lane[2] - b.lane[2], a.lane[3] - b.lane[3] } };
}
inline SimdFloat4 SimdMul(SimdFloat4 a, SimdFloat4 b)
{
    return SimdFloat4{ { a.lane[0] * b.lane[0], a.lane[1] * b.lane[1], a.lane[2] * b.lane[2], a.lane[3] * b.lane[3] } };
}
inline SimdFloat4 SimdSelectEqual(SimdFloat4 a, SimdFloat4 b, SimdFloat4 ifEqual, SimdFloat4 otherwise)
{
    SimdFloat4 r;
    for (int i = 0; i < 4; ++i)
        r.lane[i] = a.lane[i] == b.lane[i] ? ifEqual.lane[i] : otherwise.lane[i];
    return r;
}
inline SimdFloat4 SimdMulAdd(SimdFloat4 a, SimdFloat4 b, SimdFloat4 c) { return SimdAdd(SimdMul(a, b), c); }
inline void SimdStore(float* p, SimdFloat4 v) { memcpy(p, v.lane, sizeof(v.lane)); }
inline int SimdNotEqualMask(SimdFloat4 a, SimdFloat4 b)
{
    int mask = 0;
    for (int i = 0; i < 4; ++i)
        mask |= (a.lane[i] != b.lane[i]) << i;
    return mask;
}
inline void SimdStore3(float* p, SimdFloat4 v) { memcpy(p, v.lane, 3 * sizeof(float)); }

#endif

// One float read from a stream that may be only 4-byte aligned.
inline float SimdLoadScalar(const void* p)
{
    float v;
    memcpy(&v, p, sizeof(v));
    return v;
}
