/*
 * Registers the engine classes the tool can build and dump with the process-wide type registry,
 * then runs their initialise and clean-up callbacks. RegisterDataToolClasses must come before
 * InitializeDataToolClasses, which runs the callbacks of the classes already in the registry.
 * CleanupDataToolClasses also stops the script runtime. All three share the registry singleton,
 * and a file-local flag lets registration happen at most once per process.
 */
#include "DataToolClasses.h"

#include "DataToolScripting.h"
#include "Modules/Animation/Clip/AnimationClip.h"
#include "Modules/Animation/Clip/Motion.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/SampleClip.h"
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GameManagers/ResourceManager.h"
#include "Runtime/GameManagers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Set on the first call and never cleared, not even by CleanupDataToolClasses, so registering
// again after a clean-up still does nothing.
bool s_DataToolClassesRegistered = false;
}

void RegisterDataToolClasses()
{
    if (s_DataToolClassesRegistered)
        return;
    // Set before the registrations below, so a call made while they run returns at once instead of
    // registering the classes twice.
    s_DataToolClassesRegistered = true;
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    // Each RegisterClass adds one class to the registry. The list keeps general classes such as
    // EditorExtension, NamedObject, Component, GameManager, Collider and Behaviour ahead of the
    // classes listed after them. A new class with a serialized form is added here, before
    // InitializeAllTypes.
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    GameObject::RegisterClass(registry);
    Transform::RegisterClass(registry);
    UI::RectTransform::RegisterClass(registry);
    GameManager::RegisterClass(registry);
    GlobalGameManager::RegisterClass(registry);
    BuildSettings::RegisterClass(registry);
    PlayerSettings::RegisterClass(registry);
    ResourceManager::RegisterClass(registry);
    RuntimeInitializeOnLoadManager::RegisterClass(registry);
    TagManager::RegisterClass(registry);
    AudioManager::RegisterClass(registry);
    SampleClip::RegisterClass(registry);
    AudioClip::RegisterClass(registry);
    AudioMixer::RegisterClass(registry);
    AudioMixerGroup::RegisterClass(registry);
    AudioMixerSnapshot::RegisterClass(registry);
    TimeManager::RegisterClass(registry);
    DelayedCallManager::RegisterClass(registry);
    PhysicsManager::RegisterClass(registry);
    PhysicMaterial::RegisterClass(registry);
    Shader::RegisterClass(registry);
    Collider::RegisterClass(registry);
    BoxCollider::RegisterClass(registry);
    SphereCollider::RegisterClass(registry);
    CapsuleCollider::RegisterClass(registry);
    Rigidbody::RegisterClass(registry);
    InputManager::RegisterClass(registry);
    MonoManager::RegisterClass(registry);
    TextAsset::RegisterClass(registry);
    Texture::RegisterClass(registry);
    Texture2D::RegisterClass(registry);
    MonoScript::RegisterClass(registry);
    PreloadData::RegisterClass(registry);
    Behaviour::RegisterClass(registry);
    AudioBehaviour::RegisterClass(registry);
    AudioSource::RegisterClass(registry);
    AudioListener::RegisterClass(registry);
    MonoBehaviour::RegisterClass(registry);
    Motion::RegisterClass(registry);
    AnimationClip::RegisterClass(registry);
    Animation::RegisterClass(registry);
    // Runs once, after every class above is registered, so a class registered after this line
    // would be left out of the numbering it does.
    registry.InitializeAllTypes();
}

void InitializeDataToolClasses()
{
    TypeRegistry::Get().InitializeAllClasses();
}

void CleanupDataToolClasses()
{
    // The script runtime, which builds of script components start, is shut down before the
    // classes' own clean-up callbacks run.
    StopDataToolScripting();
    TypeRegistry::Get().CleanupAllClasses();
}
