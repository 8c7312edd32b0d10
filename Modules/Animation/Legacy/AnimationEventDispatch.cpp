/*
 * Delivers one animation event to every script component of an active game object that has a
 * method named after the event. The method gets no argument, or one chosen from the event by its
 * parameter's scripting type, and is invoked with immediate destruction disabled.
 * FireAnimationEvent writes the delivery fields (state sender, animator state and clip info) into
 * the event only around each call, so MarshalAnimationEvent can copy them into a script
 * AnimationEvent record. DispatchLegacyAnimationEvent is the legacy states' entry and passes no
 * animator info.
 */
#include "Modules/Animation/Legacy/AnimationEventDispatch.h"

#include <cstring>

#include "Modules/Animation/AnimationModuleScriptingClasses.h"
#include "Modules/Animation/Legacy/AnimationBindings.h"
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
// The script AnimationEvent's fields after the object header, in the order
// and widths the script class declares them (sequential layout); the host
// test holds the two against each other.
struct AnimationEventScriptFields
{
    float time;
    ScriptingString* functionName;
    ScriptingString* stringParameter;
    ScriptingObject* objectReferenceParameter;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
    int32_t source;
    ScriptingObject* stateSender;
    AnimatorStateInfoRecord animatorStateInfo;
    AnimatorClipInfoRecord animatorClipInfo;
};

// Values for the record's source field, chosen in MarshalAnimationEvent.
enum AnimationEventSource
{
    kAnimationEventSourceNone = 0,
    kAnimationEventSourceLegacy = 1,
    kAnimationEventSourceAnimator = 2,
};

// Restores the execution restrictions of the caller.
class AnimationEventRestriction
{
public:
    // Adds kDisableImmediateDestruction to whatever restrictions are already in force, keeps the
    // value SetExecutionRestrictions returns, and hands it back in the destructor.
    AnimationEventRestriction() : m_Previous(SetExecutionRestrictions(GetExecutionRestrictions() | kDisableImmediateDestruction)) {}
    ~AnimationEventRestriction() { SetExecutionRestrictions(m_Previous); }

private:
    uint32_t m_Previous;
};

// Adds the event's argument for the method's one parameter; false when the
// parameter's class is none the events can fill.
bool AddAnimationEventArgument(ScriptingArguments& arguments, ScriptingMethod* method, const AnimationEvent& event)
{
    // Only the first parameter is read, because the caller sends here only methods with exactly
    // one parameter.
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
        ScriptingClass* record = GetAnimationModuleScriptingClasses().animationEvent;
        // The script AnimationEvent class is matched by identity, not as a subclass, and gets a
        // fresh record filled by MarshalAnimationEvent.
        if (wanted != nullptr && record != nullptr && wanted == record)
        {
            ScriptingObject* filled = ScriptingObjectNew(record);
            if (filled == nullptr)
                return false;
            MarshalAnimationEvent(event, filled);
            arguments.AddObject(filled);
            return true;
        }
        // Any other class must derive from the core object class; if the core table is not built
        // or the class can't be resolved, the method is rejected.
        if (core == nullptr || wanted == nullptr || !ScriptingClassIsSubclassOf(wanted, core->object))
            return false;
        Object* target = event.objectReferenceParameter.Dereference();
        // A missing or destroyed referenced object is passed as null rather than rejecting the
        // method.
        if (target == nullptr)
        {
            arguments.AddObject(nullptr);
            return true;
        }
        ScriptingObject* wrapper = ScriptingWrapperFor(target);
        // The target's wrapper must be of the parameter's class or derive from it; otherwise the
        // caller reports the method as unfit.
        if (wrapper == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), wanted))
            return false;
        arguments.AddObject(wrapper);
        return true;
    }
    case kScriptingTypeValueType:
    {
        ScriptingClass* klass = ScriptingClassFromType(parameter);
        // Only enums are accepted among value types, and they receive intParameter.
        if (klass == nullptr || !ScriptingClassIsEnum(klass))
            return false;
        arguments.AddEnum(event.intParameter);
        return true;
    }
    // Every other parameter kind is rejected and reported by the caller.
    default:
        return false;
    }
}
}

void MarshalAnimationEvent(const AnimationEvent& event, ScriptingObject* record)
{
    // A script class smaller than the block (an assembly of another build)
    // gets nothing rather than a copy past its end.
    if (record == nullptr)
        return;
    const size_t instanceSize = size_t(ScriptingClassGetInstanceSize(ScriptingObjectGetClass(record)));
    if (instanceSize < kScriptingObjectHeaderSize + sizeof(AnimationEventScriptFields))
        return;
    // Zeroed, so the state and clip info blocks stay zero when the event carries no pointer for
    // them.
    AnimationEventScriptFields fields = {};
    fields.time = event.time;
    fields.functionName = ScriptingStringNew(event.functionName.c_str());
    fields.stringParameter = ScriptingStringNew(event.data.c_str());
    Object* target = event.objectReferenceParameter.Dereference();
    fields.objectReferenceParameter = target != nullptr ? ScriptingWrapperFor(target) : nullptr;
    fields.floatParameter = event.floatParameter;
    fields.intParameter = event.intParameter;
    fields.messageOptions = event.messageOptions;
    // A state sender takes precedence: legacy dispatch passes a state and two null infos, so
    // source becomes 1; only clip info gives 2; neither gives 0.
    if (event.stateSender != nullptr)
        fields.source = kAnimationEventSourceLegacy;
    else
        fields.source = event.animatorClipInfo != nullptr ? kAnimationEventSourceAnimator : kAnimationEventSourceNone;
    fields.stateSender = AnimationStateWrapperFor(event.stateSender);
    if (event.animatorStateInfo != nullptr)
        fields.animatorStateInfo = *event.animatorStateInfo;
    if (event.animatorClipInfo != nullptr)
        fields.animatorClipInfo = *event.animatorClipInfo;
    // One block copy: the collector never moves objects and needs no write
    // barrier, and the strings and wrappers stay reachable from the stack.
    std::memcpy(reinterpret_cast<unsigned char*>(record) + kScriptingObjectHeaderSize, &fields, sizeof(fields));
}

bool FireAnimationEvent(const AnimationEvent& event, Mirux::Component& component, AnimationState* stateSender,
                        const AnimatorStateInfoRecord* animatorStateInfo, const AnimatorClipInfoRecord* animatorClipInfo)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    // A detached or inactive object receives nothing, yet the call still counts as success.
    if (gameObject == nullptr || !gameObject->IsActive())
        return true;
    // The three delivery fields are written onto the shared event before each call and set back to
    // null after it.
    AnimationEvent& delivered = const_cast<AnimationEvent&>(event);
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Mirux::Component* candidate = gameObject->GetComponentAtIndex(i);
        if (candidate == nullptr || !candidate->Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*candidate);
        ScriptingMethod* method = behaviour.FindMethod(event.functionName.c_str());
        ScriptingObject* instance = behaviour.GetInstance();
        // Components that lack the method or have no live script instance are skipped without a
        // message.
        if (method == nullptr || instance == nullptr)
            continue;
        delivered.stateSender = stateSender;
        delivered.animatorStateInfo = animatorStateInfo;
        delivered.animatorClipInfo = animatorClipInfo;

        ScriptingInvocation invocation(instance, method);
        invocation.SetInstanceID(behaviour.GetInstanceID());
        // Exceptions are not logged by the invocation; they are logged below against this
        // behaviour's instance ID.
        invocation.SetLogException(false);
        const int parameters = ScriptingMethodGetArgumentCount(method);
        // Zero parameters invoke with no argument. Two or more, or one that
        // AddAnimationEventArgument rejects, are reported and not invoked.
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
                // The restriction covers only the invocation and is restored before the exception
                // is logged or a coroutine starts.
                AnimationEventRestriction restriction;
                returned = invocation.Invoke(&exception);
            }
            // A non-null return value goes to HandleCoroutineReturnValue.
            if (exception != nullptr)
                ScriptingLogException(exception, behaviour.GetInstanceID(), "", false);
            else if (returned != nullptr)
                behaviour.HandleCoroutineReturnValue(method, returned);
        }
        // Cleared on the error path as well, so the next component starts from null fields.
        delivered.stateSender = nullptr;
        delivered.animatorStateInfo = nullptr;
        delivered.animatorClipInfo = nullptr;
    }
    return true;
}

void DispatchLegacyAnimationEvent(const AnimationEvent& event, Mirux::Component& component, AnimationState& state)
{
    // Passing no animator info makes MarshalAnimationEvent mark the source as legacy.
    FireAnimationEvent(event, component, &state, nullptr, nullptr);
}
