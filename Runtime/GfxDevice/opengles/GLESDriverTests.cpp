/*
 * Tests the GLESDriver without its state cache: entry-point loading per context level, whole-name
 * extension matching, the -no-extensions switch and current-context tracking. It also covers the
 * cap on reported GL errors, error texts and version records, shader compile and link checks, and
 * object labels. A global environment forces Mesa's software rasteriser before any context exists.
 * Each fixture test gets a fresh ES 3 context made current through a scope object. Graphics caps
 * and command-line options are reset on both sides of a test, so flags and switches set by one
 * test do not reach the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// A developer's GPU must not change the answers: Mesa's software rasteriser.
class SoftwareGLEnvironment : public ::testing::Environment
{
public:
    // Global environments are set up before any test runs, so the variable is in place before the
    // first context is created. The third argument overwrites any value already present.
    void SetUp() override { setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1); }
};
::testing::Environment* const s_SoftwareGLEnvironment = ::testing::AddGlobalTestEnvironment(new SoftwareGLEnvironment);

class GLESDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Caps are reset here and in TearDown because tests, such as the label test, change them
        // directly.
        GetGraphicsCaps().Reset();
        m_Context = CreateGlesContext(kGlesAPI3, nullptr);
        ASSERT_NE(nullptr, m_Context);
        // The scope makes the context current. It is deleted before the context is destroyed, in
        // the reverse of creation order.
        m_Scope = new GlesContextScope(m_Context);
    }

    void TearDown() override
    {
        delete m_Scope;
        DestroyGlesContext(m_Context);
        GetGraphicsCaps().Reset();
        // Parsing an empty command line clears switches a test parsed, such as -no-extensions.
        ParseCommandLineOptions(0, nullptr);
    }

    GlesContext* m_Context = nullptr;
    GlesContextScope* m_Scope = nullptr;
    GLESDriver m_Driver;
};

TEST_F(GLESDriverTest, EntriesFollowTheContextLevel)
{
    // At ES 3.0, compute and indirect-draw entries stay null. Desktop-only functions are never
    // loaded in an ES context.
    m_Driver.LoadEntryPoints(kGLESContextLevelES30);
    EXPECT_NE(nullptr, m_Driver.gl.glActiveTexture);
    EXPECT_NE(nullptr, m_Driver.gl.glBlitFramebuffer);
    EXPECT_NE(nullptr, m_Driver.gl.glInvalidateFramebuffer);
    EXPECT_EQ(nullptr, m_Driver.gl.glDispatchCompute);
    EXPECT_EQ(nullptr, m_Driver.gl.glDrawArraysIndirect);
    // Desktop-only functions stay null in an OpenGL ES context.
    EXPECT_EQ(nullptr, m_Driver.gl.glPolygonMode);
    EXPECT_EQ(nullptr, m_Driver.gl.glClearDepth);
    EXPECT_EQ(nullptr, m_Driver.gl.glDrawBuffer);

    m_Driver.LoadEntryPoints(kGLESContextLevelES31AEP);
    EXPECT_NE(nullptr, m_Driver.gl.glDispatchCompute);
    EXPECT_NE(nullptr, m_Driver.gl.glDrawArraysIndirect);
    // llvmpipe's context is ES 3.2, so the extension pack's core names exist.
    EXPECT_NE(nullptr, m_Driver.gl.glPatchParameteri);
    EXPECT_NE(nullptr, m_Driver.gl.glBlendBarrier);
    EXPECT_NE(nullptr, m_Driver.gl.glObjectLabel);
    EXPECT_EQ(nullptr, m_Driver.gl.glPolygonMode);

    // Loading at a lower level after a higher one leaves the higher level's entries null again, so
    // no pointer survives from the earlier load.
    m_Driver.LoadEntryPoints(kGLESContextLevelES20);
    EXPECT_NE(nullptr, m_Driver.gl.glDrawArrays);
    EXPECT_EQ(nullptr, m_Driver.gl.glGetStringi);
    EXPECT_EQ(nullptr, m_Driver.gl.glDispatchCompute);
}

TEST_F(GLESDriverTest, LoadedEntriesReachGL)
{
    m_Driver.LoadEntryPoints(kGLESContextLevelES30);
    GLint units = 0;
    m_Driver.gl.glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    EXPECT_GT(units, 0);
    GLuint texture = 0;
    m_Driver.gl.glGenTextures(1, &texture);
    EXPECT_NE(0u, texture);
    m_Driver.gl.glDeleteTextures(1, &texture);
    // CheckErrors returns true when GL has no error pending after the calls above.
    EXPECT_TRUE(m_Driver.CheckErrors("test", __FILE__, __LINE__));
}

TEST_F(GLESDriverTest, ExtensionsMatchWholeNamesAtEveryLevel)
{
    m_Driver.LoadEntryPoints(kGLESContextLevelES30);
    // Matching is on whole names: "GL_EXT_debug" is a prefix of a listed name and must not match.
    EXPECT_TRUE(m_Driver.HasExtension("GL_EXT_debug_label"));
    EXPECT_FALSE(m_Driver.HasExtension("GL_EXT_debug"));
    EXPECT_FALSE(m_Driver.HasExtension("GL_NoSuchExtension"));
    // At ES 3.0 the string starts with a space and puts one before every name, so searching for "
    // name" finds a complete entry.
    const std::string indexed(m_Driver.GetExtensionsString().c_str());
    ASSERT_FALSE(indexed.empty());
    EXPECT_EQ(' ', indexed[0]);
    EXPECT_NE(std::string::npos, indexed.find(" GL_EXT_debug_label"));

    // At ES 2.0 the same matching rules must hold for the list the driver returns at this level.
    m_Driver.LoadEntryPoints(kGLESContextLevelES20);
    const core::string list = m_Driver.GetExtensionsString();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(m_Driver.HasExtension("GL_EXT_debug_label"));
    // A prefix of a listed name is no match; the name itself is, wherever it stands.
    EXPECT_FALSE(m_Driver.HasExtension("GL_EXT_debug"));
    EXPECT_FALSE(m_Driver.HasExtension("GL_EXT_debug_lab"));
    const std::string text(list.c_str());
    // The search starts at size - 2 to skip a possible trailing space. For "A B ", size is 4, the
    // search from index 2 finds the space at 1, last is "B " and the strip below leaves "B".
    const std::string last = text.substr(text.find_last_of(' ', text.size() - 2) + 1);
    const std::string lastName = last.back() == ' ' ? last.substr(0, last.size() - 1) : last;
    EXPECT_TRUE(m_Driver.HasExtension(lastName.c_str())) << lastName;
}

TEST_F(GLESDriverTest, NoExtensionsSwitchTurnsEveryTestOffButLevelEntriesStay)
{
    // The switch must reach the driver before entry points are loaded, because LoadEntryPoints is
    // where it takes effect.
    const char* argv[] = { "player", "-no-extensions" };
    ParseCommandLineOptions(2, argv);
    m_Driver.LoadEntryPoints(kGLESContextLevelES30);
    EXPECT_FALSE(m_Driver.HasExtension("GL_EXT_debug_label"));
    // Extension entries such as glLabelObjectEXT stay null, while core entries for the level, like
    // glBlitFramebuffer, still load. The extensions string itself is still reported.
    EXPECT_EQ(nullptr, m_Driver.gl.glLabelObjectEXT);
    EXPECT_NE(nullptr, m_Driver.gl.glBlitFramebuffer);
    EXPECT_FALSE(m_Driver.GetExtensionsString().empty());
}

TEST_F(GLESDriverTest, CurrentContextIgnoresTheNoContextMarker)
{
    // The driver starts with kNoContextMarker. SetCurrentContext accepts a real handle, but
    // refuses the marker and keeps the previous value.
    EXPECT_EQ(GLESContextHandle(reinterpret_cast<uintptr_t>(m_Context)), GetCurrentEAGLContext());
    EXPECT_EQ(kNoContextMarker, m_Driver.GetCurrentContext());
    EXPECT_TRUE(m_Driver.SetCurrentContext(GetCurrentEAGLContext()));
    EXPECT_FALSE(m_Driver.SetCurrentContext(kNoContextMarker));
    EXPECT_EQ(GetCurrentEAGLContext(), m_Driver.GetCurrentContext());
}

// This is the number of errors the fake glGetError still has to report. Each call consumes one, as
// GL does with its error flags.
int s_PendingErrors = 0;

// Stands in for glGetError: returns GL_INVALID_OPERATION while errors remain, then GL_NO_ERROR.
GLenum GL_APIENTRY PendingErrors()
{
    if (s_PendingErrors == 0)
        return GL_NO_ERROR;
    --s_PendingErrors;
    return GL_INVALID_OPERATION;
}

// With 12 pending errors, CheckErrors reads and logs 11, prints the stop line once the count
// exceeds 10 and stops reading. The one error left behind proves the loop ends.
TEST_F(GLESDriverTest, TwelvePendingErrorsLogElevenThenStop)
{
    m_Driver.LoadEntryPoints(kGLESContextLevelES30);
    m_Driver.gl.glGetError = &PendingErrors;
    s_PendingErrors = 12;
    LogCapture log;
    ConsoleCapture console;
    EXPECT_FALSE(m_Driver.CheckErrors("OPENGL NATIVE PLUG-IN ERROR", "Plugin.cpp", 7));
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(11u, entries.size());
    // Each entry is "<label>: <error text>", logged as an assert with the caller's line number.
    EXPECT_EQ("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_OPERATION: Operation illegal in current state", entries[0].message);
    EXPECT_EQ(kLogTypeAssert, entries[0].type);
    EXPECT_EQ(7, entries[0].line);
    EXPECT_NE(std::string::npos, console.Text().find("GLES: error count exceeds 10, stop reporting errors\n"));
    EXPECT_EQ(1, s_PendingErrors);

    s_PendingErrors = 0;
    // A null label with no pending error still succeeds, and so does a null glGetError, which is
    // not called.
    EXPECT_TRUE(m_Driver.CheckErrors(nullptr, "", 0));
    m_Driver.gl.glGetError = nullptr;
    EXPECT_TRUE(m_Driver.CheckErrors(nullptr, "", 0));
}

// An unlisted code falls back to "Unknown error". The version-record values are checked as stored,
// looked up by index.
TEST(GLESErrorTextTest, EveryCodeHasItsText)
{
    EXPECT_STREQ("GL_INVALID_ENUM: enum argument out of range", GetGLErrorText(0x0500));
    EXPECT_STREQ("GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command", GetGLErrorText(0x0506));
    EXPECT_STREQ("Unknown error", GetGLErrorText(0x0507));
    EXPECT_EQ(2, GetGLESVersionRecord(1).major);
    EXPECT_EQ(0xCFF7u, GetGLESVersionRecord(4).featureMask);
    EXPECT_EQ(0x23FFFFu, GetGLESVersionRecord(12).featureMask);
    EXPECT_EQ(0xE3u, GetGLESVersionRecord(13).featureMask);
}

// A minimal pair of shaders: the vertex stage writes v, which the fragment stage reads, so they
// link.
const char* const kVertexSource = "#version 300 es\nlayout(location = 0) in vec4 p;\nout vec4 v;\nvoid main() { v = p; gl_Position = p; }\n";
const char* const kFragmentSource = "#version 300 es\nprecision mediump float;\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; }\n";

TEST_F(GLESDriverTest, ShadersAndProgramsCompileLinkAndDelete)
{
    m_Driver.LoadEntryPoints(kGLESContextLevelES30);
    GLuint vertex = m_Driver.CreateShader(kGLESShaderStageVertex, kVertexSource);
    GLuint fragment = m_Driver.CreateShader(kGLESShaderStageFragment, kFragmentSource);
    ASSERT_TRUE(m_Driver.CheckShader(vertex));
    ASSERT_TRUE(m_Driver.CheckShader(fragment));
    GLuint program = m_Driver.CreateProgram(vertex, fragment);
    m_Driver.LinkProgram(program);
    ASSERT_TRUE(m_Driver.CheckProgram(program));
    m_Driver.BindProgram(program);
    // Deleting the bound program clears the driver's current program to 0 and sets the handle to
    // kGLESInvalidName.
    m_Driver.DeleteProgram(program);
    EXPECT_EQ(kGLESInvalidName, program);
    EXPECT_EQ(0u, m_Driver.GetCurrentProgram());
    m_Driver.DeleteShader(vertex);
    m_Driver.DeleteShader(fragment);
    EXPECT_EQ(kGLESInvalidName, vertex);
    // Deleting again does nothing.
    m_Driver.DeleteShader(vertex);
    EXPECT_TRUE(m_Driver.CheckErrors(nullptr, "", 0));
}

TEST_F(GLESDriverTest, AFailedShaderPrintsItsSourceStageAndLog)
{
    m_Driver.LoadEntryPoints(kGLESContextLevelES30);
    ConsoleCapture console;
    LogCapture log;
    // The call to an undefined function fails compilation. CheckShader then deletes the shader and
    // invalidates the handle.
    GLuint shader = m_Driver.CreateShader(kGLESShaderStageFragment, "#version 300 es\nvoid main() { undefined_call(); }\n");
    EXPECT_FALSE(m_Driver.CheckShader(shader));
    EXPECT_EQ(kGLESInvalidName, shader);
    const std::string& text = console.Text();
    // The console report opens with a banner and the source. The stage line and the compiler's log
    // follow, and nothing goes to the log sink.
    EXPECT_EQ(0u, text.find("-------- Shader compilation failed\n#version 300 es\n"));
    EXPECT_NE(std::string::npos, text.find("-------- failed compiling:\nfragment evaluation shader\n"));
    EXPECT_NE(std::string::npos, text.find("undefined_call"));
    EXPECT_TRUE(log.Entries().empty());
}

// Reports 0 for every shader or program query, so both the status and the info-log length read as
// 0.
void GL_APIENTRY FailedWithoutLog(GLuint, GLenum, GLint* value)
{
    *value = 0;
}

// With a failed status and an empty info log, each failure is reported as a single log entry
// instead of the console source dump.
TEST_F(GLESDriverTest, AFailureWithoutInfoLogIsLoggedAlone)
{
    m_Driver.LoadEntryPoints(kGLESContextLevelES30);
    GLuint shader = m_Driver.CreateShader(kGLESShaderStageVertex, kVertexSource);
    m_Driver.gl.glGetShaderiv = &FailedWithoutLog;
    m_Driver.gl.glGetProgramiv = &FailedWithoutLog;
    ConsoleCapture console;
    LogCapture log;
    EXPECT_FALSE(m_Driver.CheckShader(shader));
    EXPECT_EQ(kGLESInvalidName, shader);
    // The program comes straight from glCreateProgram and is never linked; the fake query alone
    // makes CheckProgram fail.
    GLuint program = m_Driver.gl.glCreateProgram();
    EXPECT_FALSE(m_Driver.CheckProgram(program));
    EXPECT_EQ(kGLESInvalidName, program);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("GLSL compilation failed, no infolog provided", entries[0].message);
    EXPECT_EQ("-------- GLSL link failed, no info log provided.", entries[1].message);
    // Only the log entries' own console lines: no source, no stage.
    EXPECT_EQ(std::string::npos, console.Text().find("-------- Shader compilation failed"));
    EXPECT_EQ(std::string::npos, console.Text().find("failed compiling"));
}

TEST_F(GLESDriverTest, ALinkErrorIsLoggedAndTheProgramDeleted)
{
    m_Driver.LoadEntryPoints(kGLESContextLevelES30);
    GLuint vertex = m_Driver.CreateShader(kGLESShaderStageVertex, kVertexSource);
    // The fragment stage reads a varying the vertex stage never writes.
    GLuint fragment = m_Driver.CreateShader(kGLESShaderStageFragment,
        "#version 300 es\nprecision mediump float;\nin vec4 missing;\nout vec4 c;\nvoid main() { c = missing; }\n");
    ASSERT_TRUE(m_Driver.CheckShader(vertex));
    ASSERT_TRUE(m_Driver.CheckShader(fragment));
    // Both shaders compile on their own, so only linking fails. The program is deleted, while the
    // shaders stay alive until the deletes below.
    GLuint program = m_Driver.CreateProgram(vertex, fragment);
    m_Driver.LinkProgram(program);
    LogCapture log;
    EXPECT_FALSE(m_Driver.CheckProgram(program));
    EXPECT_EQ(kGLESInvalidName, program);
    ASSERT_EQ(1u, log.Entries().size());
    // Exactly one entry is logged, starting with the link-error prefix and followed by the
    // driver's log text.
    EXPECT_EQ(0u, log.Entries()[0].message.find("-------- GLSL link error: "));
    m_Driver.DeleteShader(vertex);
    m_Driver.DeleteShader(fragment);
}

TEST_F(GLESDriverTest, LabelsGoThroughTheDebugOrTheLabelExtension)
{
    m_Driver.LoadEntryPoints(kGLESContextLevelES31AEP);
    GLuint texture = 0;
    m_Driver.gl.glGenTextures(1, &texture);
    m_Driver.gl.glBindTexture(GL_TEXTURE_2D, texture);

    char buffer[64] = {};
    GLsizei length = 0;
    // Without the capability nothing is labelled.
    m_Driver.SetObjectLabel(kGLESObjectTexture, texture, "ignored");
    GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    caps.hasDebugLabel = true;
    caps.hasDebugOutput = true;
    m_Driver.GetObjectLabel(kGLESObjectTexture, texture, sizeof(buffer), &length, buffer);
    EXPECT_EQ(0, length);

    // With debug output on, the label goes through the debug path and reads back intact.
    m_Driver.SetObjectLabel(kGLESObjectTexture, texture, "Lightmap-0");
    m_Driver.GetObjectLabel(kGLESObjectTexture, texture, sizeof(buffer), &length, buffer);
    EXPECT_STREQ("Lightmap-0", buffer);

    // With only hasDebugLabel left, labels go through the label extension, whose object
    // identifiers are the EXT enums.
    caps.hasDebugOutput = false;
    EXPECT_EQ(GLenum(GL_BUFFER_OBJECT_EXT), m_Driver.GetLabelIdentifier(kGLESObjectBuffer));
    m_Driver.SetObjectLabel(kGLESObjectTexture, texture, "Lightmap-1");
    m_Driver.GetObjectLabel(kGLESObjectTexture, texture, sizeof(buffer), &length, buffer);
    EXPECT_STREQ("Lightmap-1", buffer);
    m_Driver.gl.glDeleteTextures(1, &texture);
    // Debug output is off, so nothing is sent, and the error check below confirms GL saw no
    // failing call.
    m_Driver.InsertDebugMessage("not sent without debug output");
    EXPECT_TRUE(m_Driver.CheckErrors(nullptr, "", 0));
}
}
