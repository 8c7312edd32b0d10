/*
 * Defines the module and life-cycle messages that the header declares, each built from a name, an
 * option set and, when the message carries a value, a parameter type. The option sets in the
 * anonymous namespace combine MessageIdentifier flags: script delivery alone, script delivery with
 * the supported-message bit, those plus skipping disabled receivers, and an internal set without
 * script delivery. Object arguments take their type from TypeOf, and plain values from
 * GetNonObjectType with one of the private ClassIDs. All of these are namespace-scope globals, so
 * they are constructed during static initialisation.
 */
#include "Runtime/BaseClasses/ModuleMessages.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
// Option sets of the module messages.
const int32_t kModuleMessageToScripts = MessageIdentifier::kSendToScripts;
const int32_t kModuleMessageMasked = MessageIdentifier::kSendToScripts | MessageIdentifier::kHasSupportedMessageBit;
const int32_t kModuleMessageMaskedEnabledOnly = MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled
    | MessageIdentifier::kHasSupportedMessageBit;
// kSendToScripts is absent here, so kOnDidVelocityChange is the one message not flagged for script
// delivery while still masked and skipping disabled receivers.
const int32_t kModuleMessageMaskedInternal = MessageIdentifier::kDontSendToDisabled | MessageIdentifier::kHasSupportedMessageBit;

// ClassIDs of the non-object value kinds the messages carry.
const int32_t kModuleMessageInt = 100000;
const int32_t kModuleMessageBool = 100001;
const int32_t kModuleMessageFloat = 100002;
const int32_t kModuleMessageCollision = 100004;
const int32_t kModuleMessageVector3f = 100005;
const int32_t kModuleMessageRootMotionData = 100006;
}

MessageIdentifier kOnAnimatorMove("OnAnimatorMove", kModuleMessageMaskedEnabledOnly);
// kNoOptions gives this message none of the flags above, unlike kOnAnimatorMove, which shares its
// event but is flagged for scripts.
MessageIdentifier kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", MessageIdentifier::kNoOptions, GetNonObjectType(kModuleMessageRootMotionData));
MessageIdentifier kOnAnimatorIK("OnAnimatorIK", kModuleMessageMaskedEnabledOnly, GetNonObjectType(kModuleMessageInt));

// Only this message takes an object type, from TypeOf, rather than one of the ClassIDs above.
MessageIdentifier kOnParticleCollision("OnParticleCollision", kModuleMessageToScripts, TypeOf<GameObject>());
MessageIdentifier kOnParticleTrigger("OnParticleTrigger", kModuleMessageToScripts);

MessageIdentifier kOnTriggerEnter("OnTriggerEnter", kModuleMessageToScripts);
MessageIdentifier kOnTriggerExit("OnTriggerExit", kModuleMessageToScripts);
MessageIdentifier kOnTriggerStay("OnTriggerStay", kModuleMessageMasked);
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", kModuleMessageMasked, GetNonObjectType(kModuleMessageCollision));
MessageIdentifier kOnCollisionExit("OnCollisionExit", kModuleMessageMasked, GetNonObjectType(kModuleMessageCollision));
MessageIdentifier kOnCollisionStay("OnCollisionStay", kModuleMessageMasked, GetNonObjectType(kModuleMessageCollision));
MessageIdentifier kOnJointBreak("OnJointBreak", kModuleMessageToScripts, GetNonObjectType(kModuleMessageFloat));
MessageIdentifier kOnDidVelocityChange("OnDidVelocityChange", kModuleMessageMaskedInternal, GetNonObjectType(kModuleMessageVector3f));

MessageIdentifier kOnApplicationPause("OnApplicationPause", kModuleMessageToScripts, GetNonObjectType(kModuleMessageBool));
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", kModuleMessageToScripts, GetNonObjectType(kModuleMessageBool));
// Like kOnAnimatorMove, kOnParticleTrigger and the trigger messages, this is built with no
// parameter type.
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", kModuleMessageToScripts);
