// Test support for shader builds: a fixture that brings up the persistent
// manager and the built-in resources a shader's build reaches for (the error
// shader), and destroys the shaders a test made before them; and a GL ES
// program the compiler refuses.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GameManagers/BuiltinResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"

// The vertex stage names a variable that does not exist.
inline constexpr char kShaderTestBrokenProgram[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = undefinedThing; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out highp vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0); }\n"
    "#endif\n";

class ShaderBuiltinResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(nullptr, GetPersistentManagerPtr());
        InitPersistentManager();
        GetBuiltinResourceManager().RegisterBuiltinResources();
    }
    void TearDown() override
    {
        for (Shader* shader : m_Made)
            DestroySingleObject(shader);
        Shader::ReleaseDefaultRuntimeShader();
        GetBuiltinResourceManager().DestroyAllResources();
        CleanupPersistentManager();
    }

    // A new shader, destroyed at the end of the test.
    Shader* Make()
    {
        m_Made.push_back(NewObject<Shader>());
        return m_Made.back();
    }

    std::vector<Shader*> m_Made;
};
