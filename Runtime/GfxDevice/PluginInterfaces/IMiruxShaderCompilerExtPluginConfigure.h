// What a shader-compiler extension plug-in configures in the engine: the
// shader keywords it reserves for itself and two words of flags whose
// meaning belongs to the shader-compiler side (the engine only stores them).
//
// Threading: main thread, during start-up.
//
//   configure->ReserveKeyword("MY_EXTENSION_ON");
//   configure->AddFirstWordFlags(0x1);
#pragma once

#include <stdint.h>

class IMiruxShaderCompilerExtPluginConfigure
{
public:
    virtual ~IMiruxShaderCompilerExtPluginConfigure() {}
    // A null name does nothing.
    virtual void ReserveKeyword(const char* keywordName) = 0;
    // The bits are OR-ed into the word.
    virtual void AddFirstWordFlags(uint32_t flags) = 0;
    virtual void AddSecondWordFlags(uint32_t flags) = 0;
};
