// One state per GL context: its framebuffer objects and its default vertex
// array, which GL does not share between contexts. The map keeps them by
// context with a current and a main entry (the first context ever seen);
// every switch ends with a full reset of the driver's state cache, which
// describes one context only.
//
// Threading: the thread that owns the GL contexts.
//
//   GLESContextState* state = contexts.Switch(driver, GetCurrentEAGLContext());
//   state->framebuffers.SetPendingSetup(setup);
#pragma once

#include <map>

#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

struct GLESContextState
{
    GLESContextState(GLESContextHandle inContext, GLESDriver& inDriver)
        : context(inContext), driver(inDriver), framebuffers(inDriver), defaultVertexArray{ 0, kNoContextMarker } {}

    GLESContextHandle context;
    GLESDriver& driver;
    FramebufferGLES framebuffers;
    GLESContextObject defaultVertexArray;
};

class GLESContextStateMap
{
public:
    // Asks Switch for the main context.
    static const GLESContextHandle kMainContext = 1;

    GLESContextStateMap() = default;
    ~GLESContextStateMap();
    GLESContextStateMap(const GLESContextStateMap&) = delete;
    GLESContextStateMap& operator=(const GLESContextStateMap&) = delete;

    GLESContextState* Switch(GLESDriver& driver, GLESContextHandle context);
    FramebufferGLES& GetFramebuffer() { return m_Current->framebuffers; }
    // Re-created when GL no longer knows it.
    GLESContextObject GetDefaultVertexArray();
    GLESContextObject GetDefaultFramebuffer() const { return m_Current->framebuffers.GetDefaultFramebuffer(); }
    // Every state's framebuffer manager except the current one's.
    FramebufferGLES::ContextList GetOtherFramebuffers() const;
    // Drops every state's framebuffers (resources are being reloaded).
    void Rebuild();

    GLESContextState* GetCurrent() const { return m_Current; }
    GLESContextState* GetMain() const { return m_Main; }
    size_t GetCount() const { return m_States.size(); }

private:
    void ResetDriver(GLESDriver& driver);

    std::map<GLESContextHandle, GLESContextState*> m_States;
    GLESContextHandle m_CurrentContext = kNoContextMarker;
    GLESContextState* m_Current = nullptr;
    GLESContextHandle m_MainContext = kNoContextMarker;
    GLESContextState* m_Main = nullptr;
};
