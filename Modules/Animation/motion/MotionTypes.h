// The small value types of motion data as they are stored: "float3",
// "float4" and "xform" (translation, rotation quaternion, scale), and the
// fixed-capacity arrays ("staticvector") that constant records hold inline.
//
// A staticvector is stored as a count and that many elements. Writing
// stores all N; reading takes at most N leading elements (a larger or
// negative count reads N) and leaves the rest as they were, and a binary
// stream announcing more than N skips the extra elements without storing
// them.
//
// Threading: values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/SerializeTraits.h"

namespace math
{
struct float3
{
    float x, y, z;

    static const char* GetTypeString() { return "float3"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

struct float4
{
    float x, y, z, w;

    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct xform
{
    float3 t;
    float4 q;
    float3 s;

    xform() : t{ 0.0f, 0.0f, 0.0f }, q{ 0.0f, 0.0f, 0.0f, 1.0f }, s{ 1.0f, 1.0f, 1.0f } {}

    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t", kTransferUsingFlowMappingStyle);
        transfer.Transfer(q, "q", kTransferUsingFlowMappingStyle);
        transfer.Transfer(s, "s", kTransferUsingFlowMappingStyle);
    }
};
}

// N elements held inline, seen by the passes as a stored array.
template<class T, size_t N>
class StaticVectorRef
{
public:
    typedef T value_type;

    explicit StaticVectorRef(T* elements) : m_Elements(elements), m_Size(N) {}

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T* data() const { return m_Elements; }
    T* begin() const { return m_Elements; }
    T* end() const { return m_Elements + m_Size; }
    T& operator[](size_t index) const { return m_Elements[index]; }
    // Reading: how many leading elements the stored array fills.
    void resize(size_t count) { m_Size = count < N ? count : N; }
    void clear() { m_Size = 0; }

private:
    T* m_Elements;
    size_t m_Size;
};

// Element by element: no read ever writes past the N places.
template<class T, size_t N>
struct SerializeTraitsForArray<StaticVectorRef<T, N> >
{
    typedef T value_type;
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return SerializeTraits<T>::MightContainPPtr(); }
    static constexpr bool AllowTransferOptimization() { return false; }
};

template<class T, size_t N>
struct SerializeTraits<StaticVectorRef<T, N> > : SerializeTraitsForArray<StaticVectorRef<T, N> >
{
    static const char* GetTypeString(const StaticVectorRef<T, N>* = nullptr) { return "staticvector"; }

    template<class TransferFunction>
    static void Transfer(StaticVectorRef<T, N>& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading() && !TransferFunction::IsSafeTypeTreeReading())
        {
            int32_t stored = 0;
            transfer.TransferBasicData(stored);
            const size_t count = stored < 0 ? N : size_t(stored);
            data.resize(count);
            for (T& element : data)
                transfer.Transfer(element, "data");
            // A damaged stream may announce more: step over the extra
            // elements while there is data, so the fields after stay in step.
            for (size_t extra = data.size(); stored >= 0 && extra < count; ++extra)
            {
                if (transfer.GetCachedReader().GetPosition() >= transfer.GetCachedReader().GetMaximumPosition())
                    break;
                T ignored = T();
                transfer.Transfer(ignored, "data");
            }
        }
        else
        {
            transfer.TransferSTLStyleArray(data);
        }
    }
};

template<class TransferFunction, class T, size_t N>
void StaticVectorTransfer(TransferFunction& transfer, T (&elements)[N], const char* name)
{
    StaticVectorRef<T, N> ref(elements);
    transfer.Transfer(ref, name);
}
