// Test support: player settings in their manager slot for the length of a
// scope, rendering in the colour space asked for. The player-settings class
// is registered once per test executable.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/PlayerSettings.h"

class ShaderTestColorSpaceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TypeRegistry::Get().RegisterNonObjectTypes();
        RegisterClassesForTests<GameManager, GlobalGameManager, PlayerSettings>();
    }
};

inline ::testing::Environment* const g_ShaderTestColorSpaceEnvironment =
    ::testing::AddGlobalTestEnvironment(new ShaderTestColorSpaceEnvironment);

class ShaderTestColorSpace
{
public:
    explicit ShaderTestColorSpace(int32_t colorSpace)
        : m_Previous(GetManagerFromContext(ManagerContext::kPlayerSettings)), m_Settings(NewObject<PlayerSettings>())
    {
        SetManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
        Set(colorSpace);
    }
    ~ShaderTestColorSpace()
    {
        SetManagerInContext(ManagerContext::kPlayerSettings, m_Previous);
        DestroySingleObject(m_Settings);
    }
    ShaderTestColorSpace(const ShaderTestColorSpace&) = delete;
    ShaderTestColorSpace& operator=(const ShaderTestColorSpace&) = delete;

    void Set(int32_t colorSpace) { m_Settings->m_ActiveColorSpace = colorSpace; }

private:
    Object* m_Previous;
    PlayerSettings* m_Settings;
};
