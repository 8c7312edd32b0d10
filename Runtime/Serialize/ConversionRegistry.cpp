/*
 * Keeps the process-wide map from a (stored, requested) type-name pair to a conversion function,
 * and fills it with the engine's number conversions. Each function reads the stored field from a
 * SafeTypeTreeReader at the stored width, turns it into the requested type and writes it through
 * the untyped destination pointer. A run-time initialisation hook creates and destroys the
 * registry. The free RegisterConverter and RegisterPrimitiveConversions work only between those
 * two calls; otherwise they log an error.
 */
#include "Runtime/Serialize/ConversionRegistry.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
ConversionRegistry* s_ConversionRegistry = nullptr;

RegisterRuntimeInitializeAndCleanup s_ConversionRegistryRegistration(&ConversionRegistry::CreateInstance, &ConversionRegistry::DestroyInstance, 0);

// The stored value at its own width, extended by its own signedness.
template<class Stored>
uint64_t ReadStoredIntegerBits(SafeTypeTreeReader& reader)
{
    static_assert(std::is_integral<Stored>::value && !std::is_same<Stored, bool>::value, "stored bools are read as UInt8");
    Stored value;
    if constexpr (sizeof(Stored) == 1)
    {
        const uint8_t raw = reader.ReadActive8();
        // Copying the raw bytes into Stored reinterprets them as signed or unsigned without a
        // value conversion.
        std::memcpy(&value, &raw, 1);
    }
    else if constexpr (sizeof(Stored) == 2)
    {
        const uint16_t raw = reader.ReadActive16();
        std::memcpy(&value, &raw, 2);
    }
    else if constexpr (sizeof(Stored) == 4)
    {
        const uint32_t raw = reader.ReadActive32();
        std::memcpy(&value, &raw, 4);
    }
    else
    {
        const uint64_t raw = reader.ReadActive64();
        std::memcpy(&value, &raw, 8);
    }
    // Example: SInt16 0xFFFE (-2) becomes 0xFFFFFFFFFFFFFFFE, while UInt16 0xFFFE becomes 65534.
    if constexpr (std::is_signed<Stored>::value)
        return uint64_t(int64_t(value));
    else
        return uint64_t(value);
}

template<class Stored, class Requested>
bool ConvertStoredInteger(void* data, SafeTypeTreeReader& reader)
{
    // Goes through the extended 64 bits. Stored int 300 gives 44 as UInt8 and true as bool; stored
    // SInt8 -1 gives all ones as UInt64; stored UInt16 65535 gives -1 as SInt16.
    const uint64_t bits = ReadStoredIntegerBits<Stored>(reader);
    if constexpr (std::is_same<Requested, bool>::value)
        *static_cast<bool*>(data) = bits != 0;
    else
    {
        // Truncation to the requested width keeps the low bytes.
        typedef typename std::make_unsigned<Requested>::type UnsignedRequested;
        const UnsignedRequested low = UnsignedRequested(bits);
        std::memcpy(data, &low, sizeof(Requested));
    }
    return true;
}

// (stored, requested) for each of the nine integer types a field may ask for.
template<class Stored>
void RegisterConversionIntegerRow(ConversionRegistry& registry, const char* storedName)
{
    // The order of the names must match the order of the converters below; the static_assert
    // checks only that the counts agree.
    static const char* const kRequestedNames[] = { "UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool" };
    const ConversionFunction converters[] = {
        &ConvertStoredInteger<Stored, uint64_t>, &ConvertStoredInteger<Stored, int64_t>,
        &ConvertStoredInteger<Stored, int32_t>, &ConvertStoredInteger<Stored, uint32_t>,
        &ConvertStoredInteger<Stored, uint16_t>, &ConvertStoredInteger<Stored, int16_t>,
        &ConvertStoredInteger<Stored, uint8_t>, &ConvertStoredInteger<Stored, int8_t>,
        &ConvertStoredInteger<Stored, bool>,
    };
    static_assert(sizeof(kRequestedNames) / sizeof(kRequestedNames[0]) == sizeof(converters) / sizeof(converters[0]), "one converter per name");
    for (size_t i = 0; i < sizeof(converters) / sizeof(converters[0]); ++i)
        registry.RegisterConverter(storedName, kRequestedNames[i], converters[i]);
}

// A stored class number; -1 (0xFFFF for UInt16) is no type.
template<class Stored>
bool ConvertClassNumberToType(void* data, SafeTypeTreeReader& reader)
{
    const uint64_t bits = ReadStoredIntegerBits<Stored>(reader);
    // A UInt16 is not sign-extended, so its -1 is tested as 0xFFFF. The other widths sign-extend,
    // so SInt16 -1 and UInt32 0xFFFFFFFF both read as -1 in the low 32 bits.
    const bool none = std::is_same<Stored, uint16_t>::value ? bits == 0xFFFFu : int32_t(uint32_t(bits)) == -1;
    const Type* type = nullptr;
    if (!none)
    {
        const int32_t classID = int32_t(uint32_t(bits));
        if (TypeRegistry* registry = TypeRegistry::GetPtr())
        {
            // A persistent ID the registry does not find falls back to GetTypeOrPlaceholder; with
            // no type registry the result stays null.
            type = registry->FindTypeByPersistentID(classID);
            if (type == nullptr)
                type = registry->GetTypeOrPlaceholder(classID);
        }
    }
    *static_cast<const Type**>(data) = type;
    return true;
}

bool ConvertFloatToDouble(void* data, SafeTypeTreeReader& reader)
{
    const uint32_t raw = reader.ReadActive32();
    float value;
    std::memcpy(&value, &raw, 4);
    *static_cast<double*>(data) = double(value);
    return true;
}

bool ConvertDoubleToFloat(void* data, SafeTypeTreeReader& reader)
{
    const uint64_t raw = reader.ReadActive64();
    double value;
    std::memcpy(&value, &raw, 8);
    *static_cast<float*>(data) = float(value);
    return true;
}

// Read as signed 32-bit; values beyond 2^24 in magnitude can lose low bits, as 16777217 becomes
// 16777216.
bool ConvertIntToFloat(void* data, SafeTypeTreeReader& reader)
{
    *static_cast<float*>(data) = float(int32_t(reader.ReadActive32()));
    return true;
}
}

ConversionRegistry* ConversionRegistry::Get()
{
    return s_ConversionRegistry;
}

void ConversionRegistry::CreateInstance(void*)
{
    // A repeated call keeps the existing registry and its registrations.
    if (s_ConversionRegistry == nullptr)
        s_ConversionRegistry = MIRUX_NEW(ConversionRegistry, kMemSerialization)();
}

void ConversionRegistry::DestroyInstance(void*)
{
    MIRUX_DELETE(s_ConversionRegistry, kMemSerialization);
    // Nulled so that Get answers null again and a later CreateInstance makes a fresh, empty
    // registry.
    s_ConversionRegistry = nullptr;
}

void ConversionRegistry::RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction converter)
{
    if (storedType == nullptr || requestedType == nullptr || converter == nullptr)
    {
        ErrorString("A conversion needs a stored type name, a requested type name and a function");
        return;
    }
    // operator[] inserts or overwrites, so the newest function registered for a pair wins.
    m_Converters[Key(storedType, requestedType)] = converter;
}

ConversionFunction ConversionRegistry::FindConverter(const char* storedType, const char* requestedType) const
{
    if (storedType == nullptr || requestedType == nullptr)
        return nullptr;
    const ConverterMap::const_iterator found = m_Converters.find(Key(storedType, requestedType));
    return found != m_Converters.end() ? found->second : nullptr;
}

void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction converter)
{
    ConversionRegistry* registry = ConversionRegistry::Get();
    // Before CreateInstance or after DestroyInstance there is nowhere to store the pair.
    if (registry == nullptr)
    {
        ErrorString("Conversions cannot be registered before the engine has started");
        return;
    }
    registry->RegisterConverter(storedType, requestedType, converter);
}

void RegisterPrimitiveConversions(ConversionRegistry& registry)
{
    registry.RegisterConverter("float", "double", &ConvertFloatToDouble);
    registry.RegisterConverter("double", "float", &ConvertDoubleToFloat);
    registry.RegisterConverter("int", "float", &ConvertIntToFloat);

    // Eight stored names each get a row of nine requested names, 72 pairs. With the three
    // floating-point pairs and the four Type* pairs that makes 79. A repeated call overwrites each
    // pair with the same function.
    RegisterConversionIntegerRow<uint64_t>(registry, "UInt64");
    RegisterConversionIntegerRow<int32_t>(registry, "int");
    RegisterConversionIntegerRow<uint32_t>(registry, "unsigned int");
    RegisterConversionIntegerRow<uint16_t>(registry, "UInt16");
    RegisterConversionIntegerRow<int16_t>(registry, "SInt16");
    RegisterConversionIntegerRow<uint8_t>(registry, "UInt8");
    RegisterConversionIntegerRow<int8_t>(registry, "SInt8");
    // A stored bool is one unsigned byte.
    RegisterConversionIntegerRow<uint8_t>(registry, "bool");

    registry.RegisterConverter("SInt16", "Type*", &ConvertClassNumberToType<int16_t>);
    registry.RegisterConverter("UInt16", "Type*", &ConvertClassNumberToType<uint16_t>);
    registry.RegisterConverter("int", "Type*", &ConvertClassNumberToType<int32_t>);
    registry.RegisterConverter("unsigned int", "Type*", &ConvertClassNumberToType<uint32_t>);
}

void RegisterPrimitiveConversions()
{
    ConversionRegistry* registry = ConversionRegistry::Get();
    if (registry == nullptr)
    {
        ErrorString("Conversions cannot be registered before the engine has started");
        return;
    }
    RegisterPrimitiveConversions(*registry);
}
