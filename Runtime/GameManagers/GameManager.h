// The game managers: the engine's settings and services objects (time,
// input, build settings, tags and layers, ...). Each manager class derives
// from GlobalGameManager (project-wide, loaded from the global managers file
// at start-up) or LevelGameManager (per scene, installed when a scene becomes
// active) and sits in a fixed slot of the manager table (ManagerContext.h),
// so engine code finds a manager by its slot without a search.
//
// The three base classes are abstract and carry no fields: their transfer
// passes transfer the Object part only, and each subclass adds its own fields
// after calling Super::Transfer. A manager that is destroyed removes itself
// from every table slot that holds it.
//
// Threading: main thread only, like every Object.
//
//   class TimeManager : public GlobalGameManager
//   {
//       MIRUX_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)
//       MIRUX_DECLARE_OBJECT_SERIALIZE()
//   public:
//       TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);
//   };
//   template<class TransferFunction>
//   void TimeManager::Transfer(TransferFunction& transfer)
//   {
//       Super::Transfer(transfer);
//       TRANSFER(m_FixedTimestep);
//   }
#pragma once

#include "Runtime/BaseClasses/BaseObject.h"

class GameManager : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(GameManager, Object)
public:
    GameManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GameManager() override;

    // Clears every manager-table slot that holds this manager, then does the
    // Object clean-up.
    void MainThreadCleanup() override;

    // Whether the manager holds data of its own; the navigation-mesh scene
    // settings answer whether they carry navigation data.
    virtual bool HasManagerData() const { return true; }
    // The network managers shut the network down when the application quits.
    virtual void NetworkOnApplicationQuit() {}
    // The network managers' per-frame network work.
    virtual void NetworkUpdate() {}
};

class LevelGameManager : public GameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LevelGameManager() override;

    // The class name, e.g. "RenderSettings".
    const char* GetName() const override;
};

class GlobalGameManager : public GameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GlobalGameManager() override;

    // The class name, e.g. "TimeManager".
    const char* GetName() const override;
};
