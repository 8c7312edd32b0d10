/*
 * Keeps one GLESContextState per GL context handle and switches the driver between them. Switch
 * records the context on the driver, then finds or creates that context's state; the first state
 * ever created becomes the main one. Every call ends by resetting the driver's state cache to the
 * current state's default framebuffer and vertex array. GetDefaultVertexArray re-creates that
 * array when GL no longer knows it. Rebuild rebuilds every state's framebuffer manager in place
 * and forgets the current state, so the next Switch looks it up again.
 */
#include "Runtime/GfxDevice/opengles/GLESContextState.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// States are created with MIRUX_NEW under kMemGfxDevice, so they are freed with the same label.
GLESContextStateMap::~GLESContextStateMap()
{
    for (auto& entry : m_States)
        MIRUX_DELETE(entry.second, kMemGfxDevice);
}

void GLESContextStateMap::ResetDriver(GLESDriver& driver)
{
    // Both come from m_Current, so this runs only once a current state is set.
    const GLESContextObject framebuffer = GetDefaultFramebuffer();
    const GLESContextObject vertexArray = GetDefaultVertexArray();
    driver.ResetState(&framebuffer, &vertexArray);
}

GLESContextState* GLESContextStateMap::Switch(GLESDriver& driver, GLESContextHandle context)
{
    if (context == kMainContext)
    {
        // The handle recorded on the driver is the context really current on the thread, not the
        // kMainContext marker.
        driver.SetCurrentContext(GetCurrentEAGLContext());
        if (!m_States.empty())
        {
            m_Current = m_Main;
            m_CurrentContext = m_MainContext;
            ResetDriver(driver);
            return m_Main;
        }
    }
    else
        driver.SetCurrentContext(context);

    // m_Current is null after Rebuild, which forces a lookup even when the context has not
    // changed.
    if (context != m_CurrentContext || m_Current == nullptr)
    {
        auto found = m_States.find(context);
        if (found == m_States.end())
        {
            GLESContextState* state = MIRUX_NEW(GLESContextState, kMemGfxDevice)(context, driver);
            if (GetGraphicsCaps().gles.usesDefaultVertexArray && driver.gl.glGenVertexArrays != nullptr)
            {
                // A generated name is a vertex array only once bound.
                state->defaultVertexArray = driver.CreateVertexArray();
                driver.BindVertexArray(state->defaultVertexArray);
            }
            // The first context stored becomes the main state that kMainContext later returns to.
            const bool first = m_States.empty();
            found = m_States.insert(std::make_pair(context, state)).first;
            if (first)
            {
                m_Main = state;
                m_MainContext = context;
            }
        }
        m_Current = found->second;
        m_CurrentContext = context;
    }
    ResetDriver(driver);
    return m_Current;
}

GLESContextObject GLESContextStateMap::GetDefaultVertexArray()
{
    GLESContextState& state = *m_Current;
    if (GetGraphicsCaps().gles.usesDefaultVertexArray && state.defaultVertexArray.name != 0 && !state.driver.IsVertexArray(state.defaultVertexArray))
    {
        state.defaultVertexArray = state.driver.CreateVertexArray();
        state.driver.BindVertexArray(state.defaultVertexArray);
    }
    return state.defaultVertexArray;
}

FramebufferGLES::ContextList GLESContextStateMap::GetOtherFramebuffers() const
{
    FramebufferGLES::ContextList others;
    for (const auto& entry : m_States)
    {
        if (entry.second != m_Current)
            others.push_back(&entry.second->framebuffers);
    }
    return others;
}

void GLESContextStateMap::Rebuild()
{
    for (auto& entry : m_States)
    {
        GLESContextState& state = *entry.second;
        // The manager is destroyed and rebuilt in place, so the state object the map and callers
        // point to stays the same while its framebuffers start fresh.
        state.framebuffers.~FramebufferGLES();
        new (&state.framebuffers) FramebufferGLES(state.driver);
        if (state.driver.gl.glBindVertexArray != nullptr)
            state.driver.BindVertexArray(state.defaultVertexArray);
    }
    m_Current = nullptr;
    m_CurrentContext = kNoContextMarker;
}
