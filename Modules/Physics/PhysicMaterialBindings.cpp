/*
 * Creates an engine physics material for a script object: it is reset to defaults, awoken so its
 * kit material exists, named from the script string and then bound to the wrapper. If allocation
 * fails, the wrapper stays unbound.
 */
#include "Modules/Physics/PhysicMaterialBindings.h"

#include "Modules/Physics/PhysicMaterial.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
void PhysicMaterial_Internal_CreateDynamicsMaterial(ScriptingObject* self, ScriptingString* name)
{
    PhysicMaterial* material = NewObject<PhysicMaterial>(kMemBaseObject);
    if (material == nullptr)
        return;
    material->Reset();
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    const core::string converted = ScriptingStringToCoreString(name);
    material->SetName(converted.c_str());
    ScriptingBindWrapper(self, material);
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PhysicMaterial_Internal_CreateDynamicsMaterial, "MiruxEngine.PhysicMaterial::Internal_CreateDynamicsMaterial",
    PhysicMaterial_Internal_CreateDynamicsMaterial)
