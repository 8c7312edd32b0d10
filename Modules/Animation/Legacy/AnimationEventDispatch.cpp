#include "Modules/Animation/Legacy/AnimationEventDispatch.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Restores the execution restrictions of the caller.
class AnimationEventRestriction
{
public:
    AnimationEventRestriction() : m_Previous(SetExecutionRestrictions(GetExecutionRestrictions() | kDisableImmediateDestruction)) {}
    ~AnimationEventRestriction() { SetExecutionRestrictions(m_Previous); }

private:
    uint32_t m_Previous;
};

// Adds the event's argument for the method's one parameter; false when the
// parameter's class is none the events can fill.
bool AddAnimationEventArgument(ScriptingArguments& arguments, ScriptingMethod* method, const AnimationEvent& event)
{
    ScriptingType* parameter = ScriptingMethodGetNthArgumentType(method, 0);
    if (parameter == nullptr)
        return false;
    switch (ScriptingTypeGetType(parameter))
    {
    case kScriptingTypeR4:
        arguments.AddFloat(event.floatParameter);
        return true;
    case kScriptingTypeI4:
        arguments.AddInt(event.intParameter);
        return true;
    case kScriptingTypeString:
        arguments.AddString(event.data.c_str());
        return true;
    case kScriptingTypeClass:
    {
        const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
        ScriptingClass* wanted = ScriptingClassFromType(parameter);
        if (core == nullptr || wanted == nullptr || !ScriptingClassIsSubclassOf(wanted, core->object))
            return false;
        Object* target = event.objectReferenceParameter.Dereference();
        if (target == nullptr)
        {
            arguments.AddObject(nullptr);
            return true;
        }
        ScriptingObject* wrapper = ScriptingWrapperFor(target);
        if (wrapper == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), wanted))
            return false;
        arguments.AddObject(wrapper);
        return true;
    }
    case kScriptingTypeValueType:
    {
        ScriptingClass* klass = ScriptingClassFromType(parameter);
        if (klass == nullptr || !ScriptingClassIsEnum(klass))
            return false;
        arguments.AddEnum(event.intParameter);
        return true;
    }
    default:
        return false;
    }
}
}

bool FireAnimationEvent(const AnimationEvent& event, Mirux::Component& component, AnimationState* stateSender, const void* animatorStateInfo,
                        const void* animatorClipInfo)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return true;
    AnimationEvent& delivered = const_cast<AnimationEvent&>(event);
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Mirux::Component* candidate = gameObject->GetComponentAtIndex(i);
        if (candidate == nullptr || !candidate->Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*candidate);
        ScriptingMethod* method = behaviour.FindMethod(event.functionName.c_str());
        ScriptingObject* instance = behaviour.GetInstance();
        if (method == nullptr || instance == nullptr)
            continue;
        delivered.stateSender = stateSender;
        delivered.animatorStateInfo = animatorStateInfo;
        delivered.animatorClipInfo = animatorClipInfo;

        ScriptingInvocation invocation(instance, method);
        invocation.SetInstanceID(behaviour.GetInstanceID());
        invocation.SetLogException(false);
        const int parameters = ScriptingMethodGetArgumentCount(method);
        if (parameters > 1 || (parameters == 1 && !AddAnimationEventArgument(invocation.Arguments(), method, event)))
        {
            ErrorStringObject(FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and "
                                           "the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                           ScriptingMethodGetName(method), behaviour.GetScriptClassName().c_str())
                                  .c_str(),
                              behaviour.GetInstanceID());
        }
        else
        {
            ScriptingObject* exception = nullptr;
            ScriptingObject* returned = nullptr;
            {
                AnimationEventRestriction restriction;
                returned = invocation.Invoke(&exception);
            }
            if (exception != nullptr)
                ScriptingLogException(exception, behaviour.GetInstanceID(), "", false);
            else if (returned != nullptr)
                behaviour.HandleCoroutineReturnValue(method, returned);
        }
        delivered.stateSender = nullptr;
        delivered.animatorStateInfo = nullptr;
        delivered.animatorClipInfo = nullptr;
    }
    return true;
}

void DispatchLegacyAnimationEvent(const AnimationEvent& event, Mirux::Component& component, AnimationState& state)
{
    FireAnimationEvent(event, component, &state, nullptr, nullptr);
}
