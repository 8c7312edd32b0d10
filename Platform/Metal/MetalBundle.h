// The framework bundle the engine looks descriptor classes up in by name
// before it makes the device: `classNamed` answers the layer's classes, each
// with the properties newer systems added.
#pragma once

#include <cstring>

struct MetalClass
{
    const char* name;
    const char* const* properties;   // null-terminated

    bool hasProperty(const char* property) const
    {
        for (const char* const* p = properties; *p != nullptr; ++p)
            if (std::strcmp(*p, property) == 0)
                return true;
        return false;
    }
};

class MetalBundle
{
public:
    static const MetalBundle& Shared();
    // Null for a class the layer does not have.
    const MetalClass* classNamed(const char* name) const;
};
