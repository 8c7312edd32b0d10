/*
 * Tests the dialect translation by calling MetalTranslateLibrary directly, and the compile and
 * pipeline paths through the device fixture. The first two tests need no GL context. The fixture
 * tests check that the compiler log reaches MTLError and that a missing name gives null. They also
 * check that pipeline creation refuses mismatched stages and float formats that cannot blend.
 */
#include "Platform/Metal/MetalTestHelpers.h"

namespace
{
class MetalLibraryTest : public MetalTest {};

// Fragment buffer 2 should get binding 33 (2 + 31), and vertex texture 1 should get unit 33 (1 +
// 32) while fragment texture 1 keeps unit 1.
TEST(MetalDialect, DeclarationsMapPerStageIndicesOntoSeparateBindings)
{
    std::vector<MetalTranslatedFunction> functions;
    std::string message;
    // The define and the Shared block come before the first marker, so v, f and k each get them,
    // every one with its own suffix and binding.
    ASSERT_TRUE(MetalTranslateLibrary(
        "#define XLT_REMAP_I {0, 1, 2, 3, 4, 5, 6, 7}\n"
        "MTL_BUFFER(2) uniform Shared { vec4 v; };\n"
        "#pragma vertex v\nMTL_TEXTURE(1, linear_clamp) uniform sampler2D t;\nvoid main() {}\n"
        "#pragma fragment f\nMTL_TEXTURE(1, 3) uniform sampler2DArray t;\nvoid main() {}\n"
        "#pragma kernel k 8 4 1\nvoid main() {}\n", true, &functions, &message)) << message;
    ASSERT_EQ(functions.size(), 3u);
    const MetalTranslatedFunction& v = functions[0];
    const MetalTranslatedFunction& f = functions[1];
    // Eight items give int[8].
    EXPECT_NE(v.glsl.find("#define XLT_REMAP_I int[8](0, 1, 2, 3, 4, 5, 6, 7)"), std::string::npos) << v.glsl;
    EXPECT_NE(v.glsl.find("uniform Shared_mtl_vertex"), std::string::npos);
    // The fragment stage reads its constant blocks as read-only storage
    // blocks of the same std140 layout.
    EXPECT_NE(f.glsl.find("layout(std140, binding = 33) readonly buffer Shared_mtl_fragment"), std::string::npos) << f.glsl;
    EXPECT_FALSE(v.bindings[0].storageBlock);
    EXPECT_TRUE(f.bindings[0].storageBlock);
    // A driver with fewer fragment storage blocks than uniform blocks keeps them uniform blocks.
    std::vector<MetalTranslatedFunction> uniformOnly;
    // With fragmentStorageBlocks false, the same block keeps its uniform qualifier and its binding
    // of 33.
    ASSERT_TRUE(MetalTranslateLibrary("#pragma fragment f\nMTL_BUFFER(2) uniform Shared { vec4 v; };\nvoid main() {}\n", false, &uniformOnly, &message, false))
        << message;
    ASSERT_EQ(uniformOnly.size(), 1u);
    EXPECT_NE(uniformOnly[0].glsl.find("layout(std140, binding = 33) uniform Shared_mtl_fragment"), std::string::npos) << uniformOnly[0].glsl;
    EXPECT_FALSE(uniformOnly[0].bindings[0].storageBlock);
    // Each stage has two bindings: the shared buffer first and then its texture.
    ASSERT_EQ(v.bindings.size(), 2u);
    ASSERT_EQ(f.bindings.size(), 2u);
    EXPECT_NE(v.bindings[0].glBinding, f.bindings[0].glBinding) << "buffer 2 of each stage has its own binding";
    EXPECT_NE(v.bindings[1].glBinding, f.bindings[1].glBinding) << "texture 1 of each stage has its own unit";
    // linear_clamp is built-in sampler 0, so it is stored as -1.
    EXPECT_EQ(v.bindings[1].sampler, -1 - kMetalSamplerLinearClamp);
    EXPECT_EQ(f.bindings[1].sampler, 3);
    EXPECT_EQ(f.bindings[1].textureTarget, GLenum(GL_TEXTURE_2D_ARRAY));
    // framebufferFetch was true, so the fragment function enables the extension.
    EXPECT_NE(f.glsl.find("GL_EXT_shader_framebuffer_fetch"), std::string::npos);
    EXPECT_EQ(functions[2].threadgroupSize.width, 8u);
    EXPECT_NE(functions[2].glsl.find("local_size_y = 4"), std::string::npos);
}

TEST(MetalDialect, MalformedSourcesAreRefusedWithAMessage)
{
    // Each source breaks one rule: a kernel with no size, a marker with no name, a repeated name,
    // buffer 31, sampler 16, an unknown sampler name, an unknown keyword, a non-numeric index, and
    // a fragment block declared "buffer", which has no "uniform" to rewrite under the default
    // fragmentStorageBlocks.
    const char* const sources[] = {
        "#pragma kernel k\nvoid main() {}\n",
        "#pragma vertex\n",
        "#pragma vertex a\n#pragma fragment a\n",
        "#pragma vertex a\nMTL_BUFFER(31) uniform B { vec4 v; };\n",
        "#pragma vertex a\nMTL_TEXTURE(0, 16) uniform sampler2D t;\n",
        "#pragma vertex a\nMTL_TEXTURE(0, bilinear) uniform sampler2D t;\n",
        "#pragma vertex a\nMTL_WHATEVER(0) in vec4 p;\n",
        "#pragma vertex a\nMTL_BUFFER(x) uniform B { vec4 v; };\n",
        "#pragma fragment a\nMTL_BUFFER(0) buffer B { vec4 v; };\n",
    };
    for (const char* source : sources)
    {
        std::vector<MetalTranslatedFunction> functions;
        std::string message;
        EXPECT_FALSE(MetalTranslateLibrary(source, false, &functions, &message)) << source;
        EXPECT_FALSE(message.empty()) << source;
    }
}

// The driver's log should reach localizedDescription prefixed with the function name.
TEST_F(MetalLibraryTest, ABrokenFunctionReportsTheCompilerLogAndAMissingNameGivesNil)
{
    MTLError error;
    MTLLibrary* broken = m_Device->newLibrary("#pragma fragment f\nout vec4 c;\nvoid main() { c = undefined_thing; }\n", nullptr, &error);
    EXPECT_EQ(broken, nullptr);
    EXPECT_NE(error.localizedDescription.find("undefined_thing"), std::string::npos) << error.localizedDescription;
    EXPECT_NE(error.localizedDescription.find("f: "), std::string::npos);

    MTLLibrary* library = m_Device->newLibrary(FlatSource(), nullptr, &error);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->newFunction("nope"), nullptr);
    MTLFunction* vertex = library->newFunction("flat_vertex");
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(vertex->functionType(), MTLFunctionTypeVertex);
    // newFunction returned a retained reference, so it is released here along with the library.
    vertex->release();
    library->release();
}

TEST_F(MetalLibraryTest, PipelineRefusesFunctionsOfTheWrongStageAndFormatsThatCannotBlend)
{
    MTLError error;
    // adopt takes over the references returned by newLibrary and newFunction, so none are released
    // by hand.
    MTLRef<MTLLibrary> library = MTLRef<MTLLibrary>::adopt(m_Device->newLibrary(FlatSource(), nullptr, &error));
    MTLRef<MTLFunction> vertex = MTLRef<MTLFunction>::adopt(library->newFunction("flat_vertex"));
    MTLRef<MTLFunction> fragment = MTLRef<MTLFunction>::adopt(library->newFunction("flat_fragment"));
    MTLRenderPipelineDescriptor d;
    // A fragment function in the vertex slot must be refused.
    d.vertexFunction = fragment.get();
    EXPECT_EQ(m_Device->newRenderPipelineState(d, &error), nullptr);
    d.vertexFunction = vertex.get();
    d.fragmentFunction = fragment.get();
    // RGBA32Float with blending enabled must be refused with a "cannot blend" message.
    d.colorAttachments[0].pixelFormat = MTLPixelFormatRGBA32Float;
    d.colorAttachments[0].blendingEnabled = true;
    EXPECT_EQ(m_Device->newRenderPipelineState(d, &error), nullptr);
    EXPECT_NE(error.localizedDescription.find("cannot blend"), std::string::npos);
}
}
