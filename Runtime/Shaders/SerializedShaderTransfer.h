// Transfer helpers shared by the serialized shader records: lists under the
// Shader label, and "map" fields, which travel as a count and (first,
// second) pairs and are kept in memory as ordered maps.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialize/SerializeTraits.h"

template<class T>
using ShaderRecordList = std::vector<T, stl_allocator<T, kMemShader> >;

// Names in unsigned byte order, a prefix before its extensions.
struct SerializedNameLess
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        const int c = std::memcmp(a.c_str(), b.c_str(), n);
        return c != 0 ? c < 0 : a.size() < b.size();
    }
};

// A "map" field's stored form: its pairs in stored order.
template<class First, class Second>
struct SerializedMapEntries
{
    ShaderRecordList<std::pair<First, Second> > entries;
};

template<class First, class Second>
struct SerializeTraits<SerializedMapEntries<First, Second> >
{
    typedef SerializedMapEntries<First, Second> value_type;
    static const char* GetTypeString(const value_type* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data.entries); }
};
