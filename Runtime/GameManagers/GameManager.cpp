/*
 * Defines the type records and registration for the three abstract manager base classes, with
 * class numbers 9, 3 and 6. On cleanup a manager removes itself from the manager table before the
 * Object clean-up runs. The two serializable bases transfer only their Object part. They are
 * explicitly instantiated for the five transfer functions so that subclasses defined elsewhere can
 * call Super::Transfer.
 */
#include "Runtime/GameManagers/GameManager.h"

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions.h"

Type GameManager::s_TypeRecord;
Type LevelGameManager::s_TypeRecord;
Type GlobalGameManager::s_TypeRecord;

GameManager::GameManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Object(label, mode)
{
}

GameManager::~GameManager()
{
}

void GameManager::RegisterClass(TypeRegistry& registry)
{
    // Marked abstract, so the registry treats it as a base class only.
    registry.RegisterType(MakeTypeDescriptor<GameManager>("GameManager", "", 9, kTypeIsAbstract));
}

void GameManager::MainThreadCleanup()
{
    // A manager may sit in more than one slot; none may point at it afterwards.
    ManagerContext& context = GetManagerContext();
    // The loop scans every slot rather than stopping at the first match, because the same manager
    // may occupy several slots.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (context.m_Managers[slot] == this)
            context.m_Managers[slot] = nullptr;
    }
    // The base clean-up runs only after every table slot has stopped pointing at this manager.
    Super::MainThreadCleanup();
}

LevelGameManager::LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GameManager(label, mode)
{
}

LevelGameManager::~LevelGameManager()
{
}

void LevelGameManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<LevelGameManager>("LevelGameManager", "", 3, kTypeIsAbstract));
}

const char* LevelGameManager::GetName() const
{
    // Returns the registered class name of the object's actual type.
    return GetType()->GetName();
}

template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    // Carries no fields of its own, so only the Object part is transferred.
    Super::Transfer(transfer);
}

GlobalGameManager::GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GameManager(label, mode)
{
}

GlobalGameManager::~GlobalGameManager()
{
}

void GlobalGameManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<GlobalGameManager>("GlobalGameManager", "", 6, kTypeIsAbstract));
}

const char* GlobalGameManager::GetName() const
{
    return GetType()->GetName();
}

template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(LevelGameManager)
MIRUX_IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager)
// Every manager class runs the base part through Super::Transfer from its own file.
template void LevelGameManager::Transfer(StreamWriter&);
template void LevelGameManager::Transfer(StreamReader&);
template void LevelGameManager::Transfer(PPtrRemapper&);
template void LevelGameManager::Transfer(TypeTreeGenerator&);
template void LevelGameManager::Transfer(SafeTypeTreeReader&);
// The same five transfer functions are instantiated for the global base.
template void GlobalGameManager::Transfer(StreamWriter&);
template void GlobalGameManager::Transfer(StreamReader&);
template void GlobalGameManager::Transfer(PPtrRemapper&);
template void GlobalGameManager::Transfer(TypeTreeGenerator&);
template void GlobalGameManager::Transfer(SafeTypeTreeReader&);
