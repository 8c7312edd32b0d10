// The listener component: the ears of the game. Enabled listeners join the
// audio manager's listeners list in the order they were enabled, and the
// newest is the active listener sources measure against.
//
// Threading: main thread.
#pragma once

#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3f.h"

class GameObject;

// 1 (push each fixed step) when the game object or an ancestor has a
// rigid body, else 2 (push each frame).
int GetVelocityUpdateMode(const GameObject& gameObject);

class AudioListener : public AudioBehaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)
public:
    enum { kClassID = 81 };

    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioListener() override;

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override;

    // Position, velocity from the last push and orientation to kit listener
    // 0; a low-pass filter on the game object gets its first key's cutoff.
    void PushAttributes();
    // The game object's filter effects, in component order, onto the path
    // of all listener-affected sound ("FX_IgnoreVol"); a script filter an
    // audio source already plays through stays with the source.
    void ApplyFilters();
    // Releases the effects of the game object's filters (the kit is closing).
    void ReleaseFilters();

    AudioListNode<AudioListener>& GetManagerLink() { return m_ManagerLink; }
    // Where the listener was when it last pushed its attributes.
    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    int GetUpdateMode() const { return m_UpdateMode; }
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }

private:
    void DetermineUpdateMode();

    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    // 0 not yet known, 1 each fixed step, 2 each frame; kept once known.
    int m_UpdateMode;
    Matrix4x4f m_WorldToLocal;
    AudioListNode<AudioListener> m_ManagerLink;
    AudioExtensionProperties m_ExtensionProperties;
};
