// Shader property names as 32-bit handles. A name is turned into a handle
// once (Init) and from then on compared, hashed and looked up as an integer.
// Handle values: -1 unset ("<noninit>"); 0x40000000 + i, 0x80000000 + i and
// 0xC0000000 + i the built-in vector, matrix and texture parameter i; 0 to
// 0x3FFFFFFF an index into the process-wide names array, in order of first
// registration ("" is always 0). Handles are never reused and names never
// removed while the table lives.
//
// Threading: any thread once the table is initialised (the runtime start
// does it); lookups share a spin lock, a new name takes it exclusively.
// Before that, Init defers the handle (a static handle with a literal name)
// and fills it when the table starts.
// Limits: 500 deferred registrations; the 501st is refused with an error.
//
//   FastPropertyName mainTex;
//   mainTex.Init("_MainTex");
//   const char* text = mainTex.GetName();   // "_MainTex"
#pragma once

#include <cstdint>

class FastPropertyName
{
public:
    FastPropertyName() : index(-1) {}
    explicit FastPropertyName(int32_t handle) : index(handle) {}

    void Init(const char* name);
    const char* GetName() const;
    // The registered name whose 28-bit hash this is, or -1.
    void InitFromHash(uint32_t hash);

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (uint32_t(index) & 0xC0000000u) != 0; }
    bool IsBuiltinVector() const { return index != -1 && (uint32_t(index) & 0xC0000000u) == 0x40000000u; }
    bool IsBuiltinMatrix() const { return (uint32_t(index) & 0xC0000000u) == 0x80000000u; }
    bool IsBuiltinTexture() const { return index != -1 && (uint32_t(index) & 0xC0000000u) == 0xC0000000u; }
    int BuiltinIndex() const { return int(uint32_t(index) & 0x3FFFFFFFu); }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }

    int32_t index;
};

int32_t PropertyNameToId(const char* name);
// CRC-32 of the name, reduced to 28 bits.
uint32_t ComputePropertyNameHash(const char* name);

// The table's start and end; the runtime start and shut-down run them.
void InitializeFastPropertyNames();
void CleanupFastPropertyNames();
