/*
 * Resolves a dotted field path on a script object to a type code and a byte offset from the
 * object's start, so later writes need no script runtime call. BindScriptField finds each path
 * component among the non-static fields of the current class and its bases, and descends only
 * through value-type fields. The search up the bases stops at two engine base classes, so their
 * fields never bind. WriteScriptField then stores a float at the bound offset, converted by the
 * stored type code.
 */
#include "Modules/Animation/Binding/ScriptFieldBinding.h"

#include <cstring>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
// ECMA-335 element types and field attributes the binding tests.
enum
{
    kScriptFieldBool = 2,
    kScriptFieldFloat = 12,
    kScriptFieldDouble = 13,
    kScriptFieldValueType = 0x11,
    kScriptFieldAttributeStatic = 0x10,
};

// The gathering stops before these bases: their fields are the engine's.
bool IsScriptFieldSearchStop(ScriptingClass* klass)
{
    const char* space = ScriptingClassGetNamespace(klass);
    const char* name = ScriptingClassGetName(klass);
    return (std::strcmp(space, "MiruxEngine.Playables") == 0 && std::strcmp(name, "PlayableBehaviour") == 0)
        || (std::strcmp(space, "MiruxEngine") == 0 && std::strcmp(name, "ScriptableObject") == 0);
}

// Returns the first non-static field whose name equals the first `length` characters of `name`,
// searching the class before its bases, so a derived field hides a same-named base field. The
// component is not terminated at its dot, so names are compared by length: "m_Tint" never matches
// "m_Tint2".
ScriptingField* FindInstanceFieldUpTheChain(ScriptingClass* klass, const char* name, size_t length)
{
    dynamic_array<ScriptingField*> fields(kMemTempAlloc);
    for (ScriptingClass* current = klass; current != nullptr && !IsScriptFieldSearchStop(current); current = ScriptingClassGetParent(current))
    {
        fields.clear();
        ScriptingClassGetFields(current, fields);
        for (ScriptingField* field : fields)
        {
            if ((ScriptingFieldGetFlags(field) & kScriptFieldAttributeStatic) != 0)
                continue;
            const char* fieldName = ScriptingFieldGetName(field);
            if (std::strlen(fieldName) == length && std::strncmp(fieldName, name, length) == 0)
                return field;
        }
    }
    return nullptr;
}
}

bool BindScriptField(const char* path, MonoObject* scriptObject, ScriptFieldBinding& binding)
{
    if (path == nullptr || scriptObject == nullptr)
        return false;
    ScriptingClass* klass = ScriptingObjectGetClass(scriptObject);
    // Sum along the path. For "m_Tint.a" it is m_Tint's offset plus a's offset inside the struct,
    // less kScriptingObjectHeaderSize.
    int32_t offset = 0;
    bool nested = false;
    const char* component = path;
    while (true)
    {
        const char* dot = std::strchr(component, '.');
        // For "m_Tint.a" the first component has length 6 and the second has length 1.
        const size_t length = dot != nullptr ? size_t(dot - component) : std::strlen(component);
        ScriptingField* field = klass != nullptr ? FindInstanceFieldUpTheChain(klass, component, length) : nullptr;
        if (field == nullptr)
            return false;
        // Offsets inside a value type count its boxed header; the object's
        // own fields are taken as reported.
        offset += ScriptingFieldGetOffset(field) - (nested ? kScriptingObjectHeaderSize : 0);
        ScriptingType* type = ScriptingFieldGetType(field);
        const int code = ScriptingTypeGetType(type);
        // On the last component the binding is filled whatever the type. Only bool, float32 and
        // float64 report success.
        if (dot == nullptr)
        {
            binding.typeCode = code;
            binding.offset = offset;
            binding.reserved = 0;
            return code == kScriptFieldBool || code == kScriptFieldFloat || code == kScriptFieldDouble;
        }
        // Only a value type's fields live inside this object.
        if (code != kScriptFieldValueType)
            return false;
        // The next component is looked up in the struct's own class.
        klass = ScriptingClassFromType(type);
        nested = true;
        component = dot + 1;
    }
}

void WriteScriptField(const ScriptFieldBinding& binding, void* memory, float value)
{
    // `memory` is the object's start; the offset already folds in every nested struct's position.
    unsigned char* field = static_cast<unsigned char*>(memory) + binding.offset;
    switch (binding.typeCode)
    {
        case kScriptFieldFloat:
            std::memcpy(field, &value, sizeof(value));
            break;
        case kScriptFieldDouble:
        {
            // A float64 field gets the value widened from float.
            const double wide = value;
            std::memcpy(field, &wide, sizeof(wide));
            break;
        }
        case kScriptFieldBool:
            *field = (value > 0.001f || value < -0.001f) ? 1 : 0;
            break;
        default:
            break;
    }
}
