// Sections: matrix conversions; Euler angles; look, from-to and slerp; the
// polar rotation (3x3 singular value decomposition).
#include "Runtime/Math/Quaternion.h"

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

// ---------------------------------------------------------------------------
// Matrix conversions

namespace
{
// Writes the rotation into a 3x3 block whose columns start at 0, stride and
// 2·stride.
void WriteQuaternionRotation(const Quaternionf& q, float* m, int stride)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[stride + 0] = 2.0f * (x * y - w * z);
    m[stride + 1] = 1.0f - 2.0f * (x * x + z * z);
    m[stride + 2] = 2.0f * (y * z + w * x);
    m[2 * stride + 0] = 2.0f * (x * z + w * y);
    m[2 * stride + 1] = 2.0f * (y * z - w * x);
    m[2 * stride + 2] = 1.0f - 2.0f * (x * x + y * y);
}
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    WriteQuaternionRotation(q, out.m_Data, 4);
    out[3] = 0.0f;
    out[7] = 0.0f;
    out[11] = 0.0f;
    out[12] = 0.0f;
    out[13] = 0.0f;
    out[14] = 0.0f;
    out[15] = 1.0f;
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    WriteQuaternionRotation(q, out.m_Data, 3);
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Work from the largest diagonal element, where the square root is
        // best conditioned.
        static const int kNext[3] = { 1, 2, 0 };
        int i = m.Get(0, 0) < m.Get(1, 1) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    return q / Magnitude(q);
}

Quaternionf MatrixToQuaternion(const Matrix4x4f& m)
{
    return MatrixToQuaternion(Matrix3x3f(m));
}

// ---------------------------------------------------------------------------
// Euler angles

Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order)
{
    const Quaternionf qx(std::sin(angles.x * 0.5f), 0.0f, 0.0f, std::cos(angles.x * 0.5f));
    const Quaternionf qy(0.0f, std::sin(angles.y * 0.5f), 0.0f, std::cos(angles.y * 0.5f));
    const Quaternionf qz(0.0f, 0.0f, std::sin(angles.z * 0.5f), std::cos(angles.z * 0.5f));
    // The first-applied axis is rightmost.
    switch (order)
    {
        case kOrderXYZ: return (qz * qy) * qx;
        case kOrderXZY: return (qy * qz) * qx;
        case kOrderYZX: return (qx * qz) * qy;
        case kOrderYXZ: return (qz * qx) * qy;
        case kOrderZXY: return (qy * qx) * qz;
        case kOrderZYX: return (qx * qy) * qz;
        default: return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

namespace
{
inline float EulerArcSine(float u)
{
    return ScaledArcSine(1.0f, u);
}

inline bool EulerIsGimbalLocked(float lockTerm)
{
    return std::fabs(lockTerm) >= kEulerGimbalLockThreshold;
}
}

// In each order one term (half the sine of the middle angle) decides gimbal
// lock; there the first-applied angle is 0 and the last one absorbs the whole
// turn about the now shared axis. The arcsine angle keeps its formula.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w, yz = y * z, yw = y * w, zw = z * w;

    switch (order)
    {
        case kOrderXYZ:
        {
            const float lock = xz - yw;
            const float angleY = -EulerArcSine(2.0f * lock);
            if (EulerIsGimbalLocked(lock))
            {
                return Vector3f(0.0f, angleY,
                    std::atan2(lock * (xw - yz) + (yz + xw) * (xz + yw), (yz + xw) * (xw - yz) - lock * (xz + yw)));
            }
            return Vector3f(std::atan2(2.0f * (yz + xw), ww - xx - yy + zz), angleY, std::atan2(2.0f * (xy + zw), ww + xx - yy - zz));
        }
        case kOrderXZY:
        {
            const float lock = xy + zw;
            const float angleZ = EulerArcSine(2.0f * lock);
            if (EulerIsGimbalLocked(lock))
            {
                return Vector3f(0.0f,
                    std::atan2(lock * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - lock * (xy - zw)), angleZ);
            }
            return Vector3f(std::atan2(2.0f * (xw - yz), ww - xx + yy - zz), std::atan2(2.0f * (yw - xz), ww + xx - yy - zz), angleZ);
        }
        case kOrderYZX:
        {
            const float lock = xy - zw;
            const float angleZ = -EulerArcSine(2.0f * lock);
            if (EulerIsGimbalLocked(lock))
            {
                return Vector3f(std::atan2(lock * (yw - xz) + (xz + yw) * (xy + zw), (xz + yw) * (yw - xz) - lock * (xy + zw)),
                    0.0f, angleZ);
            }
            return Vector3f(std::atan2(2.0f * (yz + xw), ww - xx + yy - zz), std::atan2(2.0f * (xz + yw), ww + xx - yy - zz), angleZ);
        }
        case kOrderYXZ:
        {
            const float lock = yz + xw;
            const float angleX = EulerArcSine(2.0f * lock);
            if (EulerIsGimbalLocked(lock))
            {
                return Vector3f(angleX, 0.0f,
                    std::atan2(lock * (xz + yw) + (yw - xz) * (yz - xw), (yw - xz) * (xz + yw) - lock * (yz - xw)));
            }
            return Vector3f(angleX, std::atan2(2.0f * (yw - xz), ww - xx - yy + zz), std::atan2(2.0f * (zw - xy), ww - xx + yy - zz));
        }
        case kOrderZXY:
        {
            const float lock = yz - xw;
            const float angleX = -EulerArcSine(2.0f * lock);
            if (EulerIsGimbalLocked(lock))
            {
                return Vector3f(angleX,
                    std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw)), 0.0f);
            }
            return Vector3f(angleX, std::atan2(2.0f * (xz + yw), ww - xx - yy + zz), std::atan2(2.0f * (xy + zw), ww - xx + yy - zz));
        }
        case kOrderZYX:
        {
            const float lock = xz + yw;
            const float angleY = EulerArcSine(2.0f * lock);
            if (EulerIsGimbalLocked(lock))
            {
                return Vector3f(std::atan2(lock * (xy + zw) + (zw - xy) * (xz - yw), (zw - xy) * (xy + zw) - lock * (xz - yw)),
                    angleY, 0.0f);
            }
            return Vector3f(std::atan2(2.0f * (xw - yz), ww - xx - yy + zz), angleY, std::atan2(2.0f * (zw - xy), ww + xx - yy - zz));
        }
        default:
            return Vector3f::zero;
    }
}

// ---------------------------------------------------------------------------
// Look, from-to and slerp

// The length tests are written so that NaN input fails them too.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out)
{
    const float viewLength = Magnitude(view);
    if (!(viewLength >= kVectorNormalizeEpsilon))
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f z = view / viewLength;

    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    if (!(xLength >= kVectorNormalizeEpsilon))
    {
        out.SetIdentity();
        return false;
    }
    x /= xLength;

    const Vector3f y = Cross(z, x);
    if (!(std::fabs(Dot(y, y) - 1.0f) <= 0.000001f))
        return false;

    out.SetColumns(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(view, up, m))
        return false;
    out = MatrixToQuaternion(m);
    return true;
}

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (!(fromLength >= kVectorNormalizeEpsilon) || !(toLength >= kVectorNormalizeEpsilon))
        return Quaternionf::identity;
    Matrix3x3f m;
    m.SetFromToRotation(from / fromLength, to / toLength);
    return MatrixToQuaternion(m);
}

Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf target = b;
    float d = Dot(a, b);
    if (d < 0.0f)
    {
        target = -target;
        d = -d;
    }

    if (d < 0.95f)
    {
        const float angle = std::acos(d);
        const float sinAngle = std::sin(angle);
        return (a * std::sin((1.0f - t) * angle) + target * std::sin(t * angle)) / sinAngle;
    }

    // Too close for the sine weights to be accurate: blend and renormalise.
    const Quaternionf blend = a + (target - a) * t;
    return blend / Magnitude(blend);
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    const float d = std::fabs(Dot(a, b));
    return 2.0f * std::acos(d < 1.0f ? d : 1.0f);
}

// ---------------------------------------------------------------------------
// Polar rotation
//
// After McAdams et al., "Computing the Singular Value Decomposition of 3x3
// Matrices with Minimal Branching and Elementary Floating Point Operations"
// (2011): Jacobi sweeps on AᵀA accumulate V as a quaternion, the columns of
// A·V are sorted by length, and a Givens QR of A·V gives U. Both factors stay
// proper rotations, so R = U·Vᵀ is a rotation even for a mirroring A.

namespace
{
const float kPolarGamma = 5.828427f;        // 3 + 2√2
const float kPolarCosEighthPi = 0.9238795f;
const float kPolarSinEighthPi = 0.38268343f;
const float kPolarQREpsilon = 1e-15f;
const int kPolarJacobiSweeps = 5;

// Symmetric 3x3 as its lower triangle.
struct PolarSymmetric
{
    float s11, s21, s22, s31, s32, s33;
};

// One Jacobi conjugation zeroing s21, with the approximate Givens angle, then
// the entries rotated so that the next call works on the next pair. x, y, z
// name the quaternion components for the pair (0,1), (1,2) or (0,2).
void PolarJacobiConjugation(int x, int y, int z, PolarSymmetric& s, float* qV)
{
    float ch = 2.0f * (s.s11 - s.s22);
    float sh = s.s21;
    if (kPolarGamma * sh * sh < ch * ch)
    {
        const float w = 1.0f / std::sqrt(ch * ch + sh * sh);
        ch *= w;
        sh *= w;
    }
    else
    {
        ch = kPolarCosEighthPi;
        sh = kPolarSinEighthPi;
    }

    const float scale = ch * ch + sh * sh;
    const float a = (ch * ch - sh * sh) / scale;
    const float b = (2.0f * sh * ch) / scale;

    const PolarSymmetric o = s;
    s.s11 = a * (a * o.s11 + b * o.s21) + b * (a * o.s21 + b * o.s22);
    s.s21 = a * (-b * o.s11 + a * o.s21) + b * (-b * o.s21 + a * o.s22);
    s.s22 = -b * (-b * o.s11 + a * o.s21) + a * (-b * o.s21 + a * o.s22);
    s.s31 = a * o.s31 + b * o.s32;
    s.s32 = -b * o.s31 + a * o.s32;
    s.s33 = o.s33;

    float tmp[3] = { qV[0] * sh, qV[1] * sh, qV[2] * sh };
    sh *= qV[3];
    qV[0] *= ch;
    qV[1] *= ch;
    qV[2] *= ch;
    qV[3] *= ch;
    qV[z] += sh;
    qV[3] -= tmp[z];
    qV[x] += tmp[y];
    qV[y] -= tmp[x];

    const PolarSymmetric r = s;
    s.s11 = r.s22;
    s.s21 = r.s32;
    s.s22 = r.s33;
    s.s31 = r.s21;
    s.s32 = r.s31;
    s.s33 = r.s11;
}

// Swaps columns i and j of both matrices when the condition holds, negating
// one so that both stay rotations.
void PolarCondNegSwapColumns(bool swap, Matrix3x3f& b, Matrix3x3f& v, int i, int j)
{
    if (!swap)
        return;
    for (int row = 0; row < 3; ++row)
    {
        const float bi = b.Get(row, i);
        b.Get(row, i) = b.Get(row, j);
        b.Get(row, j) = -bi;
        const float vi = v.Get(row, i);
        v.Get(row, i) = v.Get(row, j);
        v.Get(row, j) = -vi;
    }
}

// Givens rotation (cosine, sine) that zeroes a2 against the pivot a1.
void PolarQRGivens(float a1, float a2, float& ch, float& sh)
{
    const float rho = std::sqrt(a1 * a1 + a2 * a2);
    sh = rho > kPolarQREpsilon ? a2 : 0.0f;
    ch = std::fabs(a1) + (rho > kPolarQREpsilon ? rho : kPolarQREpsilon);
    if (a1 < 0.0f)
    {
        const float swap = sh;
        sh = ch;
        ch = swap;
    }
    const float w = 1.0f / std::sqrt(ch * ch + sh * sh);
    ch *= w;
    sh *= w;
}

// The rotation of the plane (p, q) by the half-angle pair (ch, sh): G with
// Gᵀ·B zeroing B(q, p).
Matrix3x3f PolarGivensMatrix(int p, int q, float ch, float sh)
{
    const float c = 1.0f - 2.0f * sh * sh;
    const float s = 2.0f * ch * sh;
    Matrix3x3f g;
    g.Get(p, p) = c;
    g.Get(q, q) = c;
    g.Get(p, q) = -s;
    g.Get(q, p) = s;
    return g;
}

Matrix3x3f PolarTransposed(Matrix3x3f m)
{
    m.Transpose();
    return m;
}
}

Quaternionf ExtractPolarRotation(const Matrix4x4f& matrix)
{
    const Matrix3x3f a(matrix);

    const Matrix3x3f ata = PolarTransposed(a) * a;
    PolarSymmetric s = { ata.Get(0, 0), ata.Get(1, 0), ata.Get(1, 1), ata.Get(2, 0), ata.Get(2, 1), ata.Get(2, 2) };
    float qV[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    for (int sweep = 0; sweep < kPolarJacobiSweeps; ++sweep)
    {
        PolarJacobiConjugation(0, 1, 2, s, qV);
        PolarJacobiConjugation(1, 2, 0, s, qV);
        PolarJacobiConjugation(2, 0, 1, s, qV);
    }

    Matrix3x3f v;
    QuaternionToMatrix3x3(NormalizeSafe(Quaternionf(qV[0], qV[1], qV[2], qV[3])), v);
    Matrix3x3f b = a * v;

    // Singular values in decreasing order.
    float rho[3];
    for (int column = 0; column < 3; ++column)
        rho[column] = SqrMagnitude(b.GetColumn(column));
    const int pairs[3][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    for (const auto& pair : pairs)
    {
        const bool swap = rho[pair[0]] < rho[pair[1]];
        PolarCondNegSwapColumns(swap, b, v, pair[0], pair[1]);
        if (swap)
        {
            const float t = rho[pair[0]];
            rho[pair[0]] = rho[pair[1]];
            rho[pair[1]] = t;
        }
    }

    // B = U·R by three Givens rotations; only U is needed.
    float ch, sh;
    PolarQRGivens(b.Get(0, 0), b.Get(1, 0), ch, sh);
    const Matrix3x3f g1 = PolarGivensMatrix(0, 1, ch, sh);
    b = PolarTransposed(g1) * b;
    PolarQRGivens(b.Get(0, 0), b.Get(2, 0), ch, sh);
    const Matrix3x3f g2 = PolarGivensMatrix(0, 2, ch, sh);
    b = PolarTransposed(g2) * b;
    PolarQRGivens(b.Get(1, 1), b.Get(2, 1), ch, sh);
    const Matrix3x3f g3 = PolarGivensMatrix(1, 2, ch, sh);
    const Matrix3x3f u = g1 * g2 * g3;

    return MatrixToQuaternion(u * PolarTransposed(v));
}
