// The abstract base of animation clips (class 207): the user list of the
// objects that depend on the motion (controllers, animators), which it tells
// when it changes ("OnDidModifyMotion") or goes away ("OnDidDeleteMotion"),
// and the queries motion blending asks of every motion.
//
// Threading: main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

class MessageIdentifier;

extern MessageIdentifier kOnDidModifyMotion;
extern MessageIdentifier kOnDidDeleteMotion;

class Motion : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(Motion, NamedObject)
public:
    enum { kClassID = 207 };

    Motion(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Motion() override;

    // Drops every user link.
    void MainThreadCleanup() override;

    virtual float GetDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanoidClip() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;
    // Links a dependant's user list with this motion's, both ways.
    virtual void AddUser(UserList& dependant);
    // Instance identifiers of the clips this motion plays.
    virtual dynamic_array<int32_t> CollectClips() = 0;

    void NotifyObjectUsers(const MessageIdentifier& message) { m_UserList.SendMessage(message); }
    UserList& GetUserList() { return m_UserList; }

private:
    UserList m_UserList;
};
