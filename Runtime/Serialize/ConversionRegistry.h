// The conversions the type-tree-checked read applies when a field was stored
// under another type name than the one its class asks for now: a map from
// (stored type name, requested type name), compared as text, to a function
// that reads the stored field at the reader's current position into the
// requested field. RegisterPrimitiveConversions fills in the engine's 79
// pairs between number types, floating-point types and class numbers
// ("Type*"); classes may add their own with RegisterConverter.
//
// Threading: filled at start-up on the main thread, read by any loading
// thread afterwards without a lock. The registry keeps the type-name
// pointers it is given: pass texts that outlive it (literals).
//
//   RegisterConverter("Vector3f", "Vector4f", &ConvertVector3To4);
//   ConversionFunction convert = ConversionRegistry::Get()->FindConverter("int", "float");
#pragma once

#include <cstddef>
#include <map>
#include <utility>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/TextPairKey.h"

class ConversionRegistry
{
public:
    // The process registry (a run-time static); null before start-up.
    static ConversionRegistry* Get();

    // A later registration of the same pair replaces the earlier one.
    void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction converter);
    // Null when the pair has no conversion.
    ConversionFunction FindConverter(const char* storedType, const char* requestedType) const;
    size_t GetCount() const { return m_Converters.size(); }

    // Run-time initialisation and clean-up of the process registry.
    static void CreateInstance(void*);
    static void DestroyInstance(void*);

private:
    typedef TextPairKey Key;
    typedef std::map<Key, ConversionFunction, TextPairKeyLess, stl_allocator<std::pair<const Key, ConversionFunction>, kMemSerialization> > ConverterMap;

    ConverterMap m_Converters;
};

// Registers into the process registry; ignored (with an error) before it exists.
void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction converter);
// The engine's conversions between numbers, floating-point types and class
// numbers; called when the persistent manager is created. Repeating it
// changes nothing.
void RegisterPrimitiveConversions(ConversionRegistry& registry);
void RegisterPrimitiveConversions();
