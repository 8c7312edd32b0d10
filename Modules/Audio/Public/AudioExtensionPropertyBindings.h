// The native side of the extension-property calls that the script classes
// AudioSource and AudioListener both declare: the same five functions over
// the component's AudioExtensionProperties, one instantiation per class.
// A null receiver has raised the script exception; the functions then
// answer 0 and write nothing.
//
//   MIRUX_BINDING_REGISTRAR(Register_..._GetNumExtensionProperties, "MiruxEngine.AudioSource::GetNumExtensionProperties",
//       AudioExtensionPropertyBindings<AudioSource>::GetNumExtensionProperties)
//
// Threading: main thread only.
#pragma once

#include <cstdint>

#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

template<class Component>
struct AudioExtensionPropertyBindings
{
    static int32_t GetNumExtensionProperties(ScriptingObject* self)
    {
        Component* component = ScriptingWrapperToNativeOrThrow<Component>(self);
        return component != nullptr ? component->GetExtensionProperties().GetCount() : 0;
    }

    static void ReadExtensionName(ScriptingObject* self, int32_t index, int32_t* name)
    {
        Component* component = ScriptingWrapperToNativeOrThrow<Component>(self);
        if (component != nullptr && name != nullptr)
            *name = component->GetExtensionProperties().GetExtensionName(index);
    }

    static void ReadExtensionPropertyName(ScriptingObject* self, int32_t index, int32_t* name)
    {
        Component* component = ScriptingWrapperToNativeOrThrow<Component>(self);
        if (component != nullptr && name != nullptr)
            *name = component->GetExtensionProperties().GetPropertyName(index);
    }

    static float ReadExtensionPropertyValue(ScriptingObject* self, int32_t index)
    {
        Component* component = ScriptingWrapperToNativeOrThrow<Component>(self);
        return component != nullptr ? component->GetExtensionProperties().GetValue(index) : 0.0f;
    }

    static void ClearExtensionProperties(ScriptingObject* self, const int32_t* extensionName)
    {
        Component* component = ScriptingWrapperToNativeOrThrow<Component>(self);
        if (component != nullptr && extensionName != nullptr)
            component->GetExtensionProperties().Clear(*extensionName);
    }
};
