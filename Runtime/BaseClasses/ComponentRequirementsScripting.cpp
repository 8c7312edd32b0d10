/*
 * Holds the one scripting-bridge rules object, which SetIComponentScriptRules installs and
 * GetIComponentScriptRules hands out.
 */
#include "Runtime/BaseClasses/ComponentRequirementsScripting.h"

namespace
{
IComponentScriptRules* s_ComponentScriptRules = nullptr;
}

IComponentScriptRules* GetIComponentScriptRules()
{
    return s_ComponentScriptRules;
}

void SetIComponentScriptRules(IComponentScriptRules* rules)
{
    s_ComponentScriptRules = rules;
}
