// How each kind of field is transferred. A pass's Transfer(data, name) asks
// SerializeTraits<T> for the field's type name and lets it drive the pass:
//   numbers, bool, char     -> transfer.TransferBasicData(data)
//   core::string            -> "string": an "Array" of "char", then Align
//   dynamic_array, vector   -> "vector": an "Array" of "data", then Align
//   std::pair               -> "pair": "first", "second"
//   PPtr<T>                 -> "PPtr<T>": transfer.TransferPPtr(data)
//   any other class         -> data.Transfer(transfer), type name from
//                              MIRUX_DECLARE_SERIALIZE / T::GetTypeString()
//
//   struct Range
//   {
//       MIRUX_DECLARE_SERIALIZE(Range)
//       int32_t first, count;
//   };
//   template<class TransferFunction>
//   void Range::Transfer(TransferFunction& transfer) { TRANSFER(first); TRANSFER(count); }
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/TransferBase.h"

// Declares a plain (non-Object) serialized type: its type name and its
// Transfer member template.
#define MIRUX_DECLARE_SERIALIZE(TypeName)                                 \
public:                                                                   \
    static const char* GetTypeString() { return #TypeName; }              \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

// Classes: Transfer member template, type name from GetTypeString().
template<class T>
struct SerializeTraits
{
    typedef T value_type;
    static const char* GetTypeString(const T* = nullptr) { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Numbers: stored at their width, nothing between fields.
#define MIRUX_BASIC_SERIALIZE_TRAITS(CType, TypeText)                                      \
    template<>                                                                           \
    struct SerializeTraits<CType>                                                        \
    {                                                                                    \
        typedef CType value_type;                                                        \
        static const char* GetTypeString(const CType* = nullptr) { return TypeText; }    \
        static constexpr bool IsBasicType() { return true; }                             \
        static constexpr bool MightContainPPtr() { return false; }                       \
        template<class TransferFunction>                                                 \
        static void Transfer(CType& data, TransferFunction& transfer) { transfer.TransferBasicData(data); } \
    };

MIRUX_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
MIRUX_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
MIRUX_BASIC_SERIALIZE_TRAITS(char, "char")
MIRUX_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
MIRUX_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
MIRUX_BASIC_SERIALIZE_TRAITS(int32_t, "int")
MIRUX_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
MIRUX_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
MIRUX_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
MIRUX_BASIC_SERIALIZE_TRAITS(float, "float")
MIRUX_BASIC_SERIALIZE_TRAITS(double, "double")
MIRUX_BASIC_SERIALIZE_TRAITS(bool, "bool")
#undef MIRUX_BASIC_SERIALIZE_TRAITS

// Arrays: a 32-bit element count, then the elements ("Array" of "data").
template<class ArrayType>
struct SerializeTraitsForArray
{
    typedef typename ArrayType::value_type value_type;
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return SerializeTraits<value_type>::MightContainPPtr(); }
    // Element bytes may be copied in one piece (plain numbers of the
    // platform's byte order).
    static constexpr bool AllowTransferOptimization() { return SerializeTraits<value_type>::IsBasicType(); }
    template<class TransferFunction>
    static void Transfer(ArrayType& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

template<class T>
struct SerializeTraits<dynamic_array<T> > : SerializeTraitsForArray<dynamic_array<T> >
{
    static const char* GetTypeString(const dynamic_array<T>* = nullptr) { return "vector"; }
};

template<class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator> > : SerializeTraitsForArray<std::vector<T, Allocator> >
{
    static const char* GetTypeString(const std::vector<T, Allocator>* = nullptr) { return "vector"; }
};

// Strings: a 32-bit length, the bytes without terminator, then Align.
template<>
struct SerializeTraits<core::string> : SerializeTraitsForArray<core::string>
{
    static const char* GetTypeString(const core::string* = nullptr) { return "string"; }
    static constexpr bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};

template<class First, class Second>
struct SerializeTraits<std::pair<First, Second> >
{
    typedef std::pair<First, Second> value_type;
    static const char* GetTypeString(const value_type* = nullptr) { return "pair"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr()
    {
        return SerializeTraits<First>::MightContainPPtr() || SerializeTraits<Second>::MightContainPPtr();
    }
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Object references: "PPtr<ClassName>", 12 bytes in a stream.
template<class T>
struct SerializeTraits<PPtr<T> >
{
    typedef PPtr<T> value_type;
    static const char* GetTypeString(const value_type* = nullptr)
    {
        static const std::string name = std::string("PPtr<") + T::GetClassStringStatic() + ">";
        return name.c_str();
    }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer) { transfer.TransferPPtr(data); }
};
