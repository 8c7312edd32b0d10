/*
 * Keeps the kit's listener 0 in step with the game object's transform, and routes the game
 * object's filter effects onto the manager's listener path. Position, velocity and orientation are
 * pushed either each frame or each fixed step; which one is decided once, by whether the game
 * object or an ancestor carries a rigid body. m_LastPosition is shared between pushes: each push
 * measures velocity against it and then overwrites it. AddToManager seeds that position, joins the
 * manager's list, applies filters and pushes once, in that order. A class callback re-applies
 * filters whenever a component is added to a listener's game object.
 */
#include "Modules/Audio/Public/AudioListener.h"

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The type is looked up by this persistent ID, so the audio code links without the physics type.
const int32_t kRigidbodyClassID = 54;

// Returns the unit vector along v, or zero when its length is 1e-5 or less, so a collapsed
// transform never divides by zero. For example, (0,0,2) gives (0,0,1) and (0,0,0) gives zero.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v * (1.0f / length) : Vector3f::zero;
}

SoundSystem::Vector ToKit(const Vector3f& v)
{
    return SoundSystem::Vector{v.x, v.y, v.z};
}
}

// Walks from the object's own transform up through each parent and returns 1 at the first game
// object that has a rigid body. It returns 2 when the type is not registered or when the root is
// reached without a match.
int GetVelocityUpdateMode(const GameObject& gameObject)
{
    // Found by class so that audio needs no physics; without physics no type matches.
    const Type* rigidbody = TypeRegistry::Get().FindTypeByPersistentID(kRigidbodyClassID);
    if (rigidbody == nullptr)
        return 2;
    for (Transform* t = gameObject.QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
    {
        const GameObject* owner = t->GetGameObjectPtr();
        if (owner != nullptr && owner->QueryComponentByType(rigidbody) != nullptr)
            return 1;
    }
    return 2;
}

Type AudioListener::s_TypeRecord;

// m_UpdateMode starts at 0 (unknown) so that the first Update or FixedUpdate resolves it.
AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode)
    , m_LastPosition(Vector3f::zero)
    , m_Velocity(Vector3f::zero)
    , m_UpdateMode(0)
    , m_ManagerLink(this)
{
    m_WorldToLocal.SetIdentity();
}

AudioListener::~AudioListener()
{
}

namespace
{
// A component added to the listener's game object may bring a filter.
void InitializeAudioListenerClass()
{
    MessageHandler* handler = MessageHandler::GetPtr();
    if (handler != nullptr && kOnDidAddComponent.GetIndex() >= 0)
        handler->RegisterMessageCallback(TypeOf<AudioListener>(), kOnDidAddComponent,
            [](Mirux::Component& receiver, int32_t, MessageData&) { static_cast<AudioListener&>(receiver).ApplyFilters(); }, nullptr);
}
}

void AudioListener::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AudioListener>("AudioListener", "", kClassID, kTypeNoFlags, &InitializeAudioListenerClass));
}

void AudioListener::Reset()
{
    Super::Reset();
    // Extension properties are dropped on reset along with the base state.
    m_ExtensionProperties.FreeAll();
}

void AudioListener::AddToManager()
{
    // The first push after joining measures velocity from here rather than from the origin, so it
    // starts near zero instead of jumping.
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr)
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddListener(this);
    // Filters go in before the first push, so PushAttributes can set the low-pass cutoff on an
    // effect that already exists.
    ApplyFilters();
    PushAttributes();
}

void AudioListener::ApplyFilters()
{
    GameObject* gameObject = GetGameObjectPtr();
    AudioManager* manager = GetAudioManagerPtr();
    SoundSystem::ChannelGroup* target = manager != nullptr ? manager->GetChannelGroup_FX_IgnoreVolume() : nullptr;
    // Without a game object or the manager's target group, nothing is moved.
    if (gameObject == nullptr || target == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        SoundSystem::DSP* dsp = nullptr;
        AudioCustomFilter* filter = nullptr;
        // Built-in filters yield their own effect; a script behaviour yields its script-filter
        // effect, plus the custom filter that tracks who plays it.
        if (component->Is<AudioFilter>())
            dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP();
        else if (component->Is<MonoBehaviour>())
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            dsp = behaviour->GetOrCreateAudioScriptFilter();
            filter = behaviour->GetAudioCustomFilter();
        }
        // Components that are neither, or that made no effect, are skipped.
        if (dsp == nullptr)
            continue;
        if (filter != nullptr)
        {
            // A script filter that already plays through an audio source stays on that source's
            // chain; otherwise it is marked as the listener's.
            if (filter->GetPlayingSource() != nullptr)
                continue;
            filter->SetPlayingListener(this);
        }
        // Detaching the effect first lets repeated calls (one per added component) re-insert it
        // rather than chain it twice. Each effect is inserted at index 0, so the component visited
        // last ends up at the head.
        MIRUX_AUDIO_CHECK(dsp->remove());
        CheckAudioKitResult(target->addDSP(dsp, 0), __FILE__, __LINE__, "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilters()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        // Each built-in filter and each script custom filter releases its effect; components of
        // any other kind are passed over.
        if (component->Is<AudioFilter>())
            static_cast<AudioFilter*>(component)->ReleaseDSP();
        else if (component->Is<MonoBehaviour>())
        {
            if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(component)->GetAudioCustomFilter())
                filter->ReleaseDSP();
        }
    }
}

void AudioListener::DetermineUpdateMode()
{
    // The mode is resolved once and then kept, so a rigid body added to the hierarchy later does
    // not change it.
    if (m_UpdateMode == 0 && GetGameObjectPtr() != nullptr)
        m_UpdateMode = GetVelocityUpdateMode(GetGameObject());
}

void AudioListener::Update()
{
    DetermineUpdateMode();
    // Frame pushes serve objects without a rigid body; FixedUpdate serves the others, so each
    // listener pushes from one of the two only.
    if (m_UpdateMode == 2)
        PushAttributes();
}

void AudioListener::FixedUpdate()
{
    DetermineUpdateMode();
    if (m_UpdateMode == 1)
        PushAttributes();
}

void AudioListener::PushAttributes()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManager();
    // Velocity is the displacement since the last push times the inverse delta time. For example,
    // moving from z=0 to z=1 at an inverse delta of 60 gives (0,0,60); it is zero without a time
    // manager.
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    // The transform's local +Z and +Y become forward and up, normalized because a scaled transform
    // stretches them.
    const Vector3f forward = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        const SoundSystem::Vector kitPosition = ToKit(position), kitVelocity = ToKit(m_Velocity), kitForward = ToKit(forward), kitUp = ToKit(up);
        manager->GetFMODSystem()->set3DListenerAttributes(0, &kitPosition, &kitVelocity, &kitForward, &kitUp);
    }
    // Updated even when no kit system exists, so the next velocity still measures one step.
    m_LastPosition = position;
    // The low-pass cutoff here is the first key's level, not evaluated over a distance, so a
    // listener's filter holds a fixed cutoff.
    if (AudioLowPassFilter* lowPass = GetGameObject().QueryComponent<AudioLowPassFilter>())
        if (lowPass->GetDSP() != nullptr)
            lowPass->ApplyCutoff(lowPass->GetCutoffFrequency());
}

void AudioListener::RemoveFromManager()
{
    // Only leaves the manager's list; the filter effects stay where they were placed.
    m_ManagerLink.Unlink();
}
