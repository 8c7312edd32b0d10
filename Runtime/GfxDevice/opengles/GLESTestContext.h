// Test support: an OpenGL ES 3 context on the software rasteriser, current
// for the whole test, and a driver to start on it. Fixtures derive from it,
// call its SetUp first and its TearDown last.
//
//   class MyTest : public GLESContextTest
//   {
//       void SetUp() override
//       {
//           GLESContextTest::SetUp();
//           if (HasFatalFailure())
//               return;
//           InitDriverQuietly(kGLESContextLevelES30);
//       }
//   };
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"

class GLESContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        GetGraphicsCaps().Reset();
        m_Context = CreateGlesContext(kGlesAPI3, nullptr);
        ASSERT_NE(nullptr, m_Context);
        m_Scope = new GlesContextScope(m_Context);
    }

    void TearDown() override
    {
        SetActiveGLESDriver(nullptr);
        delete m_Scope;
        m_Scope = nullptr;
        DestroyGlesContext(m_Context);
        m_Context = nullptr;
        GetGraphicsCaps().Reset();
    }

    // The driver's whole start, its console report held back.
    void InitDriverQuietly(int level)
    {
        ConsoleCapture quiet;
        m_Driver.Init(level);
    }

    // Only the entry points and the capability probe, for tests that replace
    // entry points before anything else reaches GL.
    void ProbeDriverQuietly(int level)
    {
        m_Driver.LoadEntryPoints(level);
        {
            ConsoleCapture quiet;
            FillGraphicsCapsGLES(m_Driver, GetGraphicsCaps(), level);
        }
        m_Driver.SetCurrentContext(GetCurrentEAGLContext());
    }

    GlesContext* m_Context = nullptr;
    GlesContextScope* m_Scope = nullptr;
    GLESDriver m_Driver;
};
