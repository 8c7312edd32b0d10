/*
 * Holds the engine's class list as a static table and registers its present classes with a
 * TypeRegistry. RegisterAllClasses first registers the non-object pseudo types, then walks
 * kGeneratedClasses in its fixed order and calls each entry's registration function, skipping
 * entries whose function is null. The table is also exposed read-only through
 * GetGeneratedClassTable and GetGeneratedClassCount. The tests use these to compare IDs, names,
 * bases and flags with what the registry holds after TypeRegistry::InitializeAllTypes. The table
 * is not ordered base-first: AudioClip comes before its base SampleClip, which comes before
 * NamedObject and EditorExtension.
 */
#include "artifacts/generated/RegisterAllClasses.h"

#include "Modules/Animation/Clip/AnimationClip.h"
#include "Modules/Animation/Clip/Motion.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/SampleClip.h"
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Modules/Physics/SpringJoint.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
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
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The engine's class list in its fixed order. A class's room fills in its
// registration function when the class lands; the ClassIDs are what
// serialized files store and never change.
const GeneratedClassEntry kGeneratedClasses[] =
{
    { "AudioClip", 83, "SampleClip", kTypeNoFlags, &AudioClip::RegisterClass },
    { "SampleClip", 271, "NamedObject", kTypeNoFlags, &SampleClip::RegisterClass },
    { "NamedObject", 130, "EditorExtension", kTypeIsAbstract, &NamedObject::RegisterClass },
    { "EditorExtension", 18, "Object", kTypeIsAbstract, &EditorExtension::RegisterClass },
    { "AudioListener", 81, "AudioBehaviour", kTypeNoFlags, &AudioListener::RegisterClass },
    { "AudioBehaviour", 180, "Behaviour", kTypeIsAbstract, &AudioBehaviour::RegisterClass },
    { "Behaviour", 8, "Mirux::Component", kTypeIsAbstract, &Behaviour::RegisterClass },
    { "Mirux::Component", 2, "EditorExtension", kTypeNoFlags, &Mirux::Component::RegisterClass },
    { "AudioSource", 82, "AudioBehaviour", kTypeNoFlags, &AudioSource::RegisterClass },
    { "AudioLowPassFilter", 169, "AudioFilter", kTypeNoFlags, &AudioLowPassFilter::RegisterClass },
    { "AudioFilter", 181, "Behaviour", kTypeIsAbstract, &AudioFilter::RegisterClass },
    { "AudioMixer", 240, "NamedObject", kTypeNoFlags, &AudioMixer::RegisterClass },
    { "AudioMixerSnapshot", 272, "NamedObject", kTypeNoFlags, &AudioMixerSnapshot::RegisterClass },
    { "AudioMixerGroup", 273, "NamedObject", kTypeNoFlags, &AudioMixerGroup::RegisterClass },
    { "Camera", 20, "Behaviour", kTypeIsSealed, nullptr },
    { "GameObject", 1, "EditorExtension", kTypeNoFlags, &GameObject::RegisterClass },
    { "RenderSettings", 104, "LevelGameManager", kTypeNoFlags, nullptr },
    { "LevelGameManager", 3, "GameManager", kTypeIsAbstract, &LevelGameManager::RegisterClass },
    { "GameManager", 9, "Object", kTypeIsAbstract, &GameManager::RegisterClass },
    { "QualitySettings", 47, "GlobalGameManager", kTypeNoFlags, nullptr },
    { "GlobalGameManager", 6, "GameManager", kTypeIsAbstract, &GlobalGameManager::RegisterClass },
    { "MeshFilter", 33, "Mirux::Component", kTypeNoFlags, nullptr },
    { "SkinnedMeshRenderer", 137, "Renderer", kTypeNoFlags, nullptr },
    { "Renderer", 25, "Mirux::Component", kTypeIsAbstract, nullptr },
    { "LineRenderer", 120, "Renderer", kTypeNoFlags, nullptr },
    { "GUIElement", 133, "Behaviour", kTypeIsAbstract, nullptr },
    { "GUITexture", 131, "GUIElement", kTypeNoFlags, nullptr },
    { "GUILayer", 92, "Behaviour", kTypeNoFlags, nullptr },
    { "Light", 108, "Behaviour", kTypeIsSealed, nullptr },
    { "Mesh", 43, "NamedObject", kTypeNoFlags, nullptr },
    { "MonoBehaviour", 114, "Behaviour", kTypeIsSealed, &MonoBehaviour::RegisterClass },
    { "Shader", 48, "NamedObject", kTypeNoFlags, &Shader::RegisterClass },
    { "Material", 21, "NamedObject", kTypeNoFlags, nullptr },
    { "Sprite", 213, "NamedObject", kTypeNoFlags, nullptr },
    { "SpriteRenderer", 212, "Renderer", kTypeIsSealed, nullptr },
    { "TextAsset", 49, "NamedObject", kTypeNoFlags, &TextAsset::RegisterClass },
    { "Texture", 27, "NamedObject", kTypeIsAbstract, &Texture::RegisterClass },
    { "Texture2D", 28, "Texture", kTypeNoFlags, &Texture2D::RegisterClass },
    { "Texture3D", 117, "Texture", kTypeNoFlags, nullptr },
    { "RenderTexture", 84, "Texture", kTypeNoFlags, nullptr },
    { "Transform", 4, "Mirux::Component", kTypeNoFlags, &Transform::RegisterClass },
    { "UI::RectTransform", 224, "Transform", kTypeIsSealed, &UI::RectTransform::RegisterClass },
    { "SpriteAtlas", 687078895, "NamedObject", kTypeNoFlags, nullptr },
    { "Rigidbody", 54, "Mirux::Component", kTypeIsSealed, &Rigidbody::RegisterClass },
    { "Mirux::Joint", 57, "Mirux::Component", kTypeIsAbstract, &Mirux::Joint::RegisterClass },
    { "Mirux::SpringJoint", 145, "Mirux::Joint", kTypeIsSealed, &Mirux::SpringJoint::RegisterClass },
    { "Collider", 56, "Mirux::Component", kTypeIsAbstract, &Collider::RegisterClass },
    { "CapsuleCollider", 136, "Collider", kTypeIsSealed, &CapsuleCollider::RegisterClass },
    { "PhysicMaterial", 134, "NamedObject", kTypeNoFlags, &PhysicMaterial::RegisterClass },
    { "CharacterController", 143, "Collider", kTypeIsSealed, &CharacterController::RegisterClass },
    { "ParticleSystem", 198, "Mirux::Component", kTypeIsSealed, nullptr },
    { "AnimationClip", 74, "Motion", kTypeNoFlags, &AnimationClip::RegisterClass },
    { "Motion", 207, "NamedObject", kTypeIsAbstract, &Motion::RegisterClass },
    { "Animation", 111, "Behaviour", kTypeIsSealed, &Animation::RegisterClass },
    { "Animator", 95, "Behaviour", kTypeNoFlags, nullptr },
    { "TextRenderingPrivate::GUIText", 132, "GUIElement", kTypeNoFlags, nullptr },
    { "TextRenderingPrivate::TextMesh", 102, "Mirux::Component", kTypeNoFlags, nullptr },
    { "TextRendering::Font", 128, "NamedObject", kTypeNoFlags, nullptr },
    { "UI::Canvas", 223, "Behaviour", kTypeIsSealed, nullptr },
    { "UI::CanvasGroup", 225, "Behaviour", kTypeIsSealed, nullptr },
    { "UI::CanvasRenderer", 222, "Mirux::Component", kTypeIsSealed, nullptr },
    { "TerrainData", 156, "NamedObject", kTypeNoFlags, nullptr },
    { "Terrain", 218, "Behaviour", kTypeNoFlags, nullptr },
    { "PlayableDirector", 320, "Behaviour", kTypeNoFlags, nullptr },
    { "MeshRenderer", 23, "Renderer", kTypeIsSealed, nullptr },
    { "RuntimeAnimatorController", 93, "NamedObject", kTypeIsAbstract, nullptr },
    { "Mirux::FixedJoint", 138, "Mirux::Joint", kTypeIsSealed, &Mirux::FixedJoint::RegisterClass },
    { "MeshCollider", 64, "Collider", kTypeIsSealed, &MeshCollider::RegisterClass },
    { "SphereCollider", 135, "Collider", kTypeIsSealed, &SphereCollider::RegisterClass },
    { "ParticleSystemRenderer", 199, "Renderer", kTypeIsSealed, nullptr },
    { "BoxCollider", 65, "Collider", kTypeIsSealed, &BoxCollider::RegisterClass },
    { "TerrainCollider", 154, "Collider", kTypeNoFlags, nullptr },
    { "AvatarMask", 319, "NamedObject", kTypeNoFlags, nullptr },
    { "PreloadData", 150, "NamedObject", kTypeNoFlags, &PreloadData::RegisterClass },
    { "Cubemap", 89, "Texture2D", kTypeNoFlags, nullptr },
    { "Texture2DArray", 187, "Texture", kTypeNoFlags, nullptr },
    { "LowerResBlitTexture", 1480428607, "Texture", kTypeNoFlags, nullptr },
    { "GraphicsSettings", 30, "GlobalGameManager", kTypeNoFlags, nullptr },
    { "InputManager", 13, "GlobalGameManager", kTypeNoFlags, &InputManager::RegisterClass },
    { "PlayerSettings", 129, "GlobalGameManager", kTypeNoFlags, &PlayerSettings::RegisterClass },
    { "ResourceManager", 147, "GlobalGameManager", kTypeNoFlags, &ResourceManager::RegisterClass },
    { "RuntimeInitializeOnLoadManager", 300, "GlobalGameManager", kTypeNoFlags, &RuntimeInitializeOnLoadManager::RegisterClass },
    { "TimeManager", 5, "GlobalGameManager", kTypeNoFlags, &TimeManager::RegisterClass },
    { "TagManager", 78, "GlobalGameManager", kTypeIsSealed, &TagManager::RegisterClass },
    { "DelayedCallManager", 98, "GlobalGameManager", kTypeNoFlags, &DelayedCallManager::RegisterClass },
    { "BuildSettings", 141, "GlobalGameManager", kTypeNoFlags, &BuildSettings::RegisterClass },
    { "MasterServerInterface", 155, "GlobalGameManager", kTypeNoFlags, nullptr },
    { "NetworkManager", 149, "GlobalGameManager", kTypeNoFlags, nullptr },
    { "ScriptMapper", 94, "GlobalGameManager", kTypeNoFlags, &ScriptMapper::RegisterClass },
    { "PhysicsManager", 55, "GlobalGameManager", kTypeNoFlags, &PhysicsManager::RegisterClass },
    { "MonoScript", 115, "TextAsset", kTypeNoFlags, &MonoScript::RegisterClass },
    { "MonoManager", 116, "GlobalGameManager", kTypeNoFlags, &MonoManager::RegisterClass },
    { "NavMeshSettings", 196, "LevelGameManager", kTypeNoFlags, nullptr },
    { "MiruxConnectSettings", 310, "GlobalGameManager", kTypeNoFlags, nullptr },
    { "CloudWebServicesManager", 301, "GlobalGameManager", kTypeNoFlags, nullptr },
    { "AudioManager", 11, "GlobalGameManager", kTypeNoFlags, &AudioManager::RegisterClass },
    { "NavMeshProjectSettings", 126, "GlobalGameManager", kTypeNoFlags, nullptr },
    { "LightmapSettings", 157, "LevelGameManager", kTypeNoFlags, nullptr },
    { "AnimatorController", 91, "RuntimeAnimatorController", kTypeNoFlags, nullptr },
    { "LightProbes", 258, "NamedObject", kTypeNoFlags, nullptr },
    { "FlareLayer", 124, "Behaviour", kTypeNoFlags, nullptr },
    { "MiruxAnalyticsManager", 303, "GlobalGameManager", kTypeNoFlags, nullptr },
};
}

// Forwards to the overload below with the process registry, so both forms register exactly the
// same classes.
void RegisterAllClasses()
{
    RegisterAllClasses(TypeRegistry::Get());
}

// The registry receives classes in table order, not base-first order, and each entry's own
// registration function is given this registry. An entry with a function whose base entry has none
// would register without its base; the table tests guard against that pairing.
void RegisterAllClasses(TypeRegistry& registry)
{
    // The pseudo types go in before any class, so the lookups by ID for the pseudo types work even
    // when every table entry is skipped.
    registry.RegisterNonObjectTypes();
    for (const GeneratedClassEntry& entry : kGeneratedClasses)
    {
        // A null function leaves no trace in the registry, so the ClassID of Camera, Renderer or
        // SpriteAtlas, for example, is not found there afterwards, which the registration test
        // checks.
        if (entry.registerClass != nullptr)
            entry.registerClass(registry);
    }
}

const GeneratedClassEntry* GetGeneratedClassTable()
{
    // Returns the static array itself, so the pointer stays valid for the whole program and every
    // caller sees the same entries.
    return kGeneratedClasses;
}

size_t GetGeneratedClassCount()
{
    // Element count computed at compile time from the array's size, 102 for the list above. It
    // follows the array automatically when entries change, while the tests pin the expected value.
    return sizeof(kGeneratedClasses) / sizeof(kGeneratedClasses[0]);
}
