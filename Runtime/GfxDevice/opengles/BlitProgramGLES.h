// The tiny full-screen program behind copies glBlitFramebuffer cannot do:
// drawing a texture into the current target with a scale, and presenting
// the engine's surface while converting linear colour to sRGB. One
// triangle covers the viewport; the draw sets its own fixed states (no
// depth, stencil, blending or culling, all channels written).
//
// Threading: the GL context's thread, through the active GLESDriver.
//
//   BlitProgramGLES blit;
//   if (blit.Prepare(1, false)) blit.DrawFull(textureName);
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"

// The program's sources for a context level; alpha mode 0 writes alpha 1,
// mode 1 keeps the texture's.
core::string GetBlitVertexSource(int level);
core::string GetBlitFragmentSource(int level, int alphaMode, bool convertToSRGB);

class BlitProgramGLES
{
public:
    BlitProgramGLES() {}
    ~BlitProgramGLES() {}   // the owner releases it while its context is current

    // Builds the program once; afterwards only says whether it exists.
    bool Prepare(int alphaMode, bool convertToSRGB);
    // Samples the texture into the current target and viewport. A texture
    // name of 0 draws whatever unit 0 then reads (black).
    void Draw(GLuint texture, const float uvOffsetAndScale[4]);
    void DrawFull(GLuint texture);
    // Draws the source rectangle of a texture of the given size into the
    // destination rectangle; the viewport and scissor come back afterwards.
    void Blit(int textureWidth, int textureHeight, GLuint texture, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
        int destinationX, int destinationY, int destinationWidth, int destinationHeight);
    void Release();

    GLuint GetProgram() const { return m_Program; }

private:
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TexLocation = -1;
    GLint m_UVLocation = -1;
};
