// The names of the shader parameters the engine itself supplies every draw
// (lights, matrices, fog, ambient, shadows, probes, default textures). They
// map to fixed indices of the device's built-in parameter state instead of
// the general property-name table; a property-name handle carries the kind's
// tag and the index. Four tables: per-object matrices, vectors, matrices and
// textures, each with its aliases (older names) and, for vectors and
// matrices, array base names that stand for an array's first element.
//
// Threading: Init and Cleanup on the main thread at start and shut-down;
// lookups from any thread in between (the tables are then only read).
//
//   int index, count;
//   if (FindBuiltinMatrixParam("mirux_WorldToShadow", index))   // index 6
//       count = GetBuiltinMatrixParamArraySize(index);          // 4
#pragma once

#include <cstdint>

enum
{
    kBuiltinVectorParamCount = 114,
    kBuiltinMatrixParamCount = 22,
    kBuiltinTextureParamCount = 23,
    kBuiltinPerObjectMatrixCount = 6,
};

// Tags of built-in handles; the index is in the low 30 bits.
enum : uint32_t
{
    kBuiltinParamTagVector = 0x40000000u,
    kBuiltinParamTagMatrix = 0x80000000u,
    kBuiltinParamTagTexture = 0xC0000000u,
    kBuiltinParamTagMask = 0xC0000000u,
    kBuiltinParamIndexMask = 0x3FFFFFFFu,
};

// Indices the device writes itself.
enum
{
    kBuiltinVectorProjectionParams = 38,
    kBuiltinVectorStereoEyeIndex = 111,
    kBuiltinMatrixProjection = 0,
    kBuiltinMatrixView = 1,
    kBuiltinMatrixInvView = 2,
    kBuiltinMatrixViewProj = 3,
};

namespace BuiltinShaderParamNames
{
// Builds the tables; a second call does nothing.
void Init();
void Cleanup();
bool IsInitialized();
}

// (name, out index) -> found. Exact byte-wise match only. Before Init they
// find nothing.
bool FindBuiltinPerObjectMatrixParam(const char* name, int& index);
bool FindBuiltinVectorParam(const char* name, int& index);
bool FindBuiltinMatrixParam(const char* name, int& index);
bool FindBuiltinTextureParam(const char* name, int& index);

// 1 for a plain parameter, the array length at an array's first index; 0
// outside the table.
int GetBuiltinVectorParamArraySize(int index);
int GetBuiltinMatrixParamArraySize(int index);

// The primary name, "<noninit>" outside the table.
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTextureParamName(int index);
