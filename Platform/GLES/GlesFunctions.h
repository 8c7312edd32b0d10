// The OpenGL ES entry points the engine's surface code calls, loaded once
// through eglGetProcAddress (never linked by name), so one table serves every
// context of the process. The table's types and enum values come from the
// system's GL ES headers; no prototypes are taken from them.
//
// Threading: loaded on the first MakeGlesContextCurrent; read from any thread
// after that.
//
// Limits: an extension-only call (DiscardFramebufferEXT and the two
// multisample calls of OpenGL ES 2) may be null, and some drivers hand out a
// stub for any name, so callers test the driver's extension list before
// calling one, then the pointer. A core call missing from the driver leaves
// the table unloaded: GetGlesFunctions returns null.
//
//   const GlesFunctions* gl = GetGlesFunctions();
//   if (gl != nullptr)
//       gl->Clear(GL_COLOR_BUFFER_BIT);
#pragma once

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

// Enum values of the OpenGL ES 2 extensions the surface code may use; kept
// here so callers need not include the extension headers.
enum : GLenum
{
    kGLReadFramebufferAPPLE = 0x8CA8,
    kGLDrawFramebufferAPPLE = 0x8CA9,
    kGLColorExt = 0x1800,
    kGLDepthExt = 0x1801,
    kGLStencilExt = 0x1802,
    kGLDepth24Stencil8OES = 0x88F0,
    kGLDepthComponent24OES = 0x81A6,
    kGLRGBA8OES = 0x8058,
};

struct GlesFunctions
{
    PFNGLGETSTRINGPROC GetString;
    PFNGLGETSTRINGIPROC GetStringi;
    PFNGLGETINTEGERVPROC GetIntegerv;
    PFNGLGETERRORPROC GetError;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC GetFramebufferAttachmentParameteriv;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample;
    PFNGLGETRENDERBUFFERPARAMETERIVPROC GetRenderbufferParameteriv;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLINVALIDATEFRAMEBUFFERPROC InvalidateFramebuffer;
    PFNGLREADPIXELSPROC ReadPixels;
    PFNGLPIXELSTOREIPROC PixelStorei;
    PFNGLVIEWPORTPROC Viewport;
    PFNGLCLEARCOLORPROC ClearColor;
    PFNGLCLEARPROC Clear;
    PFNGLFLUSHPROC Flush;
    PFNGLFINISHPROC Finish;

    // Extensions of OpenGL ES 2; null when absent.
    void (GL_APIENTRY* DiscardFramebufferEXT)(GLenum target, GLsizei count, const GLenum* attachments);
    void (GL_APIENTRY* RenderbufferStorageMultisampleAPPLE)(GLenum target, GLsizei samples, GLenum format, GLsizei width, GLsizei height);
    void (GL_APIENTRY* ResolveMultisampleFramebufferAPPLE)();
};

// Loads the table the first time (a context must be current); later calls
// do nothing. False when a core entry point is missing.
bool LoadGlesFunctions();
// The loaded table, or null before loading or when loading failed.
const GlesFunctions* GetGlesFunctions();
