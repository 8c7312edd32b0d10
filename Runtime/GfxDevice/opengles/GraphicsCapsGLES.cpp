/*
 * Probes an OpenGL or OpenGL ES context and fills GraphicsCaps and its gles block with the level
 * the renderer will use and what that level supports. FillGraphicsCapsGLES first settles a level
 * number by capping the request with what SupportedLevel reads from the context, then writes that
 * level back to the caller. Levels 1, 2 to 4 and 5 to 12 are what CapsProbe calls ES2, ES3 and
 * Desktop. A CapsProbe holding that level and the force-clamped command-line switch answers every
 * extension and limit test; HasC and many explicit checks hide extension-only features when
 * clamped. Strings, GPU family flags, feature flags, shaderCaps bits and limits are filled in an
 * order where later results read earlier ones, and FillFormatUsage runs last because it reads
 * several of those flags.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/Device/DeviceSettings.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Probe context: the final level and the extension tests, plain and
// skipped when clamped.
struct CapsProbe
{
    // Source of every extension test and integer query; the probe holds a reference, so the driver
    // must outlive it.
    GLESDriver& driver;
    // Final level after clamping; Between, Desktop, ES3 and ES2 all test this value.
    int level;
    // Set from the force-clamped command-line switch; HasC and the explicit !clamped checks below
    // use it to hide extension features.
    bool clamped;

    // Plain extension test, used even when clamped for features the clamp does not hide.
    bool Has(const char* name) const { return driver.HasExtension(name); }
    // Extension-only features a clamped context does not expose.
    bool HasC(const char* name) const { return !clamped && driver.HasExtension(name); }
    // Inclusive at both ends, so Between(2, 4) accepts 2, 3 and 4.
    bool Between(int low, int high) const { return level >= low && level <= high; }
    // Desktop covers 5 to 12, ES3 covers 2 to 4 and ES2 covers level 1 only; the three ranges are
    // disjoint and together span 1 to 12.
    bool Desktop() const { return Between(5, 12); }
    bool ES3() const { return Between(2, 4); }
    bool ES2() const { return level == 1; }

    GLint GetInt(GLenum name) const
    {
        // Starts at zero so a null glGetIntegerv entry point yields 0, which callers treat as no
        // capacity.
        GLint value = 0;
        if (driver.gl.glGetIntegerv != nullptr)
            driver.gl.glGetIntegerv(name, &value);
        return value;
    }
};

// Returns an empty string instead of null when the entry point is absent or the driver returns
// null, so callers can build core::string and run strstr on the result.
const char* GetString(const GLESDriver& driver, GLenum name)
{
    if (driver.gl.glGetString == nullptr)
        return "";
    const char* text = reinterpret_cast<const char*>(driver.gl.glGetString(name));
    return text != nullptr ? text : "";
}

// Maps the context's reported version onto the level scale and returns the highest level it
// allows; the caller takes the smaller of this and the request. A request of 1 skips the query and
// reports 2.0. For ES requests (4 or below) a 2.x context gives 1 and 3.0 gives 2, and anything
// else gives 12 so the request stands. For desktop requests GL 4.x gives minor + 7 (4.3 gives 10),
// 3.0 to 3.2 give 5, later 3.x give 6, and other versions give 12.
int SupportedLevel(const GLESDriver& driver, int requested, int& major, int& minor)
{
    if (requested == 1)
    {
        major = 2;
        minor = 0;
        return 1;
    }
    // Left at 0.0 when glGetIntegerv is null, which falls through to 12 below and leaves the
    // requested level uncapped.
    major = minor = 0;
    if (driver.gl.glGetIntegerv != nullptr)
    {
        driver.gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
        driver.gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
    }
    if (requested <= 4)
    {
        if (major == 2)
            return 1;
        if (major == 3 && minor == 0)
            return 2;
        return 12;
    }
    if (major == 4)
        return minor + 7;
    if (major == 3)
        return minor <= 2 ? 5 : 6;
    return 12;
}

// Splits a GL_VERSION string on spaces. When it starts with the tokens OpenGL and ES, the third
// token's leading integer becomes glesVersionFromString and the fourth becomes driverVersion;
// otherwise those keep 0 and n/a. Example: "OpenGL ES 3.2 build 7" gives 3 and "build 7".
void ParseVersion(GraphicsCaps& caps, const char* version)
{
    caps.driverVersion = "n/a";
    caps.gles.glesVersionFromString = 0;
    // At most four tokens; the fourth keeps the rest of the string.
    const char* tokens[4] = {};
    size_t lengths[4] = {};
    int count = 0;
    const char* at = version;
    // Stops after four tokens or at the terminator; runs of spaces between tokens are skipped by
    // the inner loop.
    while (*at != '\0' && count < 4)
    {
        while (*at == ' ')
            ++at;
        if (*at == '\0')
            break;
        tokens[count] = at;
        // The fourth token takes everything left, including inner and trailing spaces, so the
        // driver version text stays whole.
        if (count == 3)
        {
            lengths[count] = std::strlen(at);
            ++count;
            break;
        }
        // strchr finds the next space; a token with none runs to the terminator.
        const char* end = std::strchr(at, ' ');
        lengths[count] = end != nullptr ? size_t(end - at) : std::strlen(at);
        at += lengths[count];
        ++count;
    }
    // Compares by length first, so "OpenGLX" does not match "OpenGL"; indices at or past count
    // never match.
    auto tokenIs = [&](int i, const char* text) { return i < count && lengths[i] == std::strlen(text) && std::strncmp(tokens[i], text, lengths[i]) == 0; };
    if (count >= 3 && tokenIs(0, "OpenGL") && tokenIs(1, "ES"))
    {
        // atoi stops at the first non-digit, so "3.2" yields 3 and a non-numeric token yields 0.
        caps.gles.glesVersionFromString = std::atoi(core::string(tokens[2], lengths[2]).c_str());
        if (count == 4)
            caps.driverVersion = core::string(tokens[3], lengths[3]);
    }
    // Strings not starting with the OpenGL token get that prefix: "4.6.0 build" becomes "OpenGL
    // 4.6.0 build", and an empty string becomes "OpenGL ".
    if (tokenIs(0, "OpenGL"))
        caps.graphicsDeviceVersion = version;
    else
        caps.graphicsDeviceVersion = core::string("OpenGL ") + version;
}

// Case-sensitive substring test matching anywhere in the text; used for renderer and vendor names,
// so one name can match several families.
bool Contains(const core::string& text, const char* part)
{
    return std::strstr(text.c_str(), part) != nullptr;
}

// Levels 2 to 4 and 9 to 12 always have texture storage; other levels need an extension and get
// none when clamped. The EXT extension at level 1 without GL_APPLE_texture_max_level counts only
// if the parsed version string gave 3 or more, read through GetGraphicsCaps() rather than from a
// parameter.
bool HasTextureStorage(const CapsProbe& p, int level)
{
    if (level >= 9 && level <= 12)
        return true;
    if (level >= 2 && level <= 4)
        return true;
    if (p.clamped)
        return false;
    if (p.Has("GL_ARB_texture_storage"))
        return true;
    if (p.Has("GL_EXT_texture_storage"))
    {
        if (level == 1 && !p.Has("GL_APPLE_texture_max_level"))
            return GetGraphicsCaps().gles.glesVersionFromString > 2;
        return true;
    }
    return false;
}

// Every entry is a sum of the values 2, 8 and 4, each added only when its condition holds. Many
// entries read gles flags and depth or shadow caps, so this must run after FillGraphicsCapsGLES
// has set hasTextureSwizzle, hasDepth24, hasPackedDepthStencil, hasDepthTexture, hasShadowSamplers
// and the GPU family flags.
void FillFormatUsage(const CapsProbe& p, GraphicsCaps& caps, bool compute)
{
    uint32_t* f = caps.formatUsageFlags;
    // Zeroing the whole array first means any index not written below, such as 0, 58 or 140,
    // reports no usage.
    std::memset(f, 0, sizeof(caps.formatUsageFlags));
    const bool desktop = p.Desktop();
    const bool notES2 = !p.ES2();
    const bool rg = notES2 || p.Has("GL_EXT_texture_rg");
    // Only the ES3 levels need the norm16 extension; level 1 and desktop levels count as having
    // it.
    const bool norm16 = p.ES3() ? p.Has("GL_EXT_texture_norm16") : true;
    const uint32_t snormRender = desktop || p.Has("GL_EXT_render_snorm") ? 8u : 0u;
    const uint32_t norm16Render = desktop || p.Has("GL_EXT_texture_norm16") ? 8u : 0u;
    // uav adds 4 only for desktop levels with compute; computeBit adds 4 whenever compute is on,
    // so entries using computeBit get it on ES levels too.
    const uint32_t uav = compute && desktop ? 4u : 0u;
    const uint32_t computeBit = compute ? 4u : 0u;
    // Three cases: unclamped level 1 asks for extension a or b; a clamped context gets the feature
    // on every level except 1; unclamped levels above 1 always have it. So level 1 clamped returns
    // false even when the extension is present.
    auto levelOneFeature = [&](const char* a, const char* b) {
        if (p.ES2() && !p.clamped)
            return p.Has(a) || (b != nullptr && p.Has(b));
        if (p.clamped)
            return notES2;
        return true;
    };
    const bool halfTex = levelOneFeature("GL_OES_texture_half_float", nullptr);
    const bool floatTex = levelOneFeature("GL_OES_texture_float", nullptr);
    const bool packedTex = levelOneFeature("GL_APPLE_texture_packed_float", "GL_NV_packed_float");
    // Desktop levels and level 4 enable every float render case below without any extension.
    const bool fullRender = desktop || p.level == 4;
    const bool floatRender = fullRender || (!p.clamped && p.Has("GL_EXT_color_buffer_float"));
    const bool floatRenderRG = fullRender || (!p.clamped && (p.Has("GL_EXT_color_buffer_float") || p.Has("WEBGL_color_buffer_float")));
    bool halfRender = fullRender;
    // With GL_EXT_color_buffer_float, ES levels on an Adreno whose renderer name contains "Adreno
    // (TM) 3" are excluded; otherwise the half-float extension needs an ES3 level, or at level 1
    // both RG and half-float textures.
    if (!halfRender && !p.clamped)
    {
        if (p.Has("GL_EXT_color_buffer_float"))
            halfRender = !(p.Between(1, 4) && caps.gles.isAdreno && Contains(caps.deviceName, "Adreno (TM) 3"));
        else if (p.Has("GL_EXT_color_buffer_half_float"))
            halfRender = p.ES3() || (p.Has("GL_EXT_texture_rg") && p.Has("GL_OES_texture_half_float"));
    }
    const bool halfRenderRG = fullRender || (!p.clamped && (p.Has("GL_EXT_color_buffer_float") || p.Has("GL_EXT_color_buffer_half_float")));
    bool packedRender = fullRender;
    // ES3 levels need the float or APPLE packed colour-buffer extension; level 1 needs both APPLE
    // packed extensions or the NV one.
    if (!packedRender && !p.clamped)
    {
        if (p.ES3())
            packedRender = p.Has("GL_EXT_color_buffer_float") || p.Has("GL_APPLE_color_buffer_packed_float");
        else
            packedRender = (p.Has("GL_APPLE_texture_packed_float") && p.Has("GL_APPLE_color_buffer_packed_float")) || p.Has("GL_NV_packed_float");
    }
    // Texture swizzle counts as a BGRA source here, so this reads hasTextureSwizzle set earlier by
    // the caller.
    const uint32_t bgra = desktop || caps.gles.hasTextureSwizzle || p.Has("GL_APPLE_texture_format_BGRA8888") || p.Has("GL_EXT_texture_format_BGRA8888") || p.Has("GL_IMG_texture_format_BGRA8888") ? 2u : 0u;
    const uint32_t srgb8 = p.Between(2, 12) || p.Has("GL_EXT_sRGB") ? 10u : 0u;
    const uint32_t rgb10a2 = !p.ES2() || p.Has("GL_EXT_texture_type_2_10_10_10_REV") ? 10u : 0u;
    const uint32_t notES2Both = notES2 ? 10u : 0u;

    f[1] = p.Has("GL_EXT_texture_sRGB_R8") ? 2u : 0u;
    f[2] = p.Has("GL_EXT_texture_sRGB_RG8") ? 2u : 0u;
    f[3] = f[4] = srgb8;
    f[5] = f[6] = (rg ? 10u : 0u) + uav;
    // These five entries get 10 on every level with no condition.
    f[7] = f[53] = f[54] = f[55] = f[87] = 10;
    f[8] = 10 + computeBit;
    f[9] = f[10] = snormRender + (notES2 ? 2u : 0u) + uav;
    f[11] = (desktop ? 8u : 0u) + (notES2 ? 2u : 0u);
    f[12] = snormRender + (notES2 ? 2u : 0u) + computeBit;
    // Entries in this list also take the desktop compute value; the next two lists differ only in
    // adding nothing or computeBit.
    for (int i : { 13, 14, 17, 18, 29, 30, 33, 34, 38, 42 })
        f[i] = notES2Both + uav;
    for (int i : { 15, 19, 31, 35, 39, 43, 90, 91, 92 })
        f[i] = notES2Both;
    for (int i : { 16, 20, 32, 36, 37, 40, 41, 44 })
        f[i] = notES2Both + computeBit;
    f[21] = f[22] = f[24] = norm16Render + (norm16 ? 2u : 0u) + uav;
    f[23] = f[27] = (desktop ? 8u : 0u) + (norm16 ? 2u : 0u);
    f[25] = f[26] = f[28] = snormRender + (norm16 ? 2u : 0u) + uav;
    f[45] = f[46] = (halfTex && rg ? 2u : 0u) + (halfRender ? 8u : 0u) + uav;
    f[47] = (desktop ? 8u : 0u) + (halfTex ? 2u : 0u);
    f[48] = (halfTex ? 2u : 0u) + (halfRenderRG ? 8u : 0u) + computeBit;
    f[49] = (floatTex && rg ? 2u : 0u) + (floatRender ? 8u : 0u) + computeBit;
    f[50] = (floatTex && rg ? 2u : 0u) + (floatRender ? 8u : 0u) + uav;
    f[51] = (desktop ? 8u : 0u) + (floatTex ? 2u : 0u);
    f[52] = (floatTex ? 2u : 0u) + (floatRenderRG ? 8u : 0u) + computeBit;
    f[56] = f[57] = rgb10a2 + uav;
    // The render part requires an unclamped context and GL_APPLE_color_buffer_packed_float,
    // together with an ES3 level or the APPLE packed-float texture extension.
    f[59] = (packedTex ? 2u : 0u)
        + (!p.clamped && (p.ES3() || p.Has("GL_APPLE_texture_packed_float")) && p.Has("GL_APPLE_color_buffer_packed_float") ? 8u : 0u);
    f[60] = (packedTex ? 2u : 0u) + (packedRender ? 8u : 0u) + uav;
    // Level 1 always gets 2 here; other levels need both RG textures and swizzle.
    f[61] = p.ES2() || (rg && caps.gles.hasTextureSwizzle) ? 2u : 0u;
    f[62] = caps.gles.hasTextureSwizzle && norm16 ? 2u : 0u;
    f[63] = f[65] = caps.gles.hasTextureSwizzle ? 2u : 0u;
    f[64] = f[66] = bgra;
    for (int i : { 67, 68, 69, 70, 71, 72, 73, 74, 76, 77 })
        f[i] = notES2 ? 2u : 0u;
    f[88] = caps.gles.hasDepth24 ? 10u : 0u;
    f[89] = caps.gles.hasPackedDepthStencil ? 10u : 0u;

    // Desktop levels win when desktopHas is set, and every call here passes true; otherwise a
    // clamped context gets nothing and an unclamped one needs any of up to three extensions, null
    // names being skipped.
    auto compressed = [&](const char* a, const char* b, const char* c, bool desktopHas) {
        if (desktopHas && desktop)
            return true;
        if (p.clamped)
            return false;
        return p.Has(a) || (b != nullptr && p.Has(b)) || (c != nullptr && p.Has(c));
    };
    // Intel renderers get the sRGB S3TC entries without any extension unless clamped.
    const bool s3tcSRGB = compressed("GL_EXT_sRGB", "GL_NV_sRGB_formats", "WEBGL_compressed_texture_s3tc_srgb", true) || (!p.clamped && caps.gles.isIntel);
    const bool s3tc = compressed("GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", "WEBKIT_WEBGL_compressed_texture_s3tc", true);
    const bool rgtc = compressed("GL_ARB_texture_compression_rgtc", "GL_EXT_texture_compression_rgtc", nullptr, true);
    const bool bptc = p.Between(9, 12) || p.HasC("GL_ARB_texture_compression_bptc");
    const bool pvrtcSRGB = p.HasC("GL_EXT_pvrtc_sRGB");
    const bool pvrtc = p.HasC("GL_IMG_texture_compression_pvrtc") || p.HasC("WEBGL_compressed_texture_pvrtc");
    const bool atc = p.HasC("GL_AMD_compressed_ATC_texture") || p.HasC("GL_ATI_texture_compression_atitc") || p.HasC("WEBGL_compressed_texture_atc");
    // AMD renderers never report ETC2; since etc1 includes etc2, they get ETC1 only from its own
    // extensions.
    const bool etc2 = !caps.gles.isAMD && (p.Between(10, 12) || p.ES3() || p.HasC("GL_ARB_ES3_compatibility") || p.HasC("WEBGL_compressed_texture_es3"));
    const bool etc1 = p.HasC("GL_OES_compressed_ETC1_RGB8_texture") || p.HasC("WEBGL_compressed_texture_etc1") || etc2;
    // Unlike HasC, a clamped level 4 context still checks the ASTC extensions.
    const bool astc = (!p.clamped || p.level == 4) && (p.Has("GL_KHR_texture_compression_astc_ldr") || p.Has("WEBGL_compressed_texture_astc_ldr"));
    // Indices 93 to 98 alternate between the sRGB and plain S3TC results, and 107 to 114 alternate
    // the same way for PVRTC.
    for (int i : { 93, 95, 97 })
        f[i] = s3tcSRGB ? 2u : 0u;
    for (int i : { 94, 96, 98 })
        f[i] = s3tc ? 2u : 0u;
    for (int i = 99; i <= 102; ++i)
        f[i] = rgtc ? 2u : 0u;
    for (int i = 103; i <= 106; ++i)
        f[i] = bptc ? 2u : 0u;
    for (int i : { 107, 109, 111, 113 })
        f[i] = pvrtcSRGB ? 2u : 0u;
    for (int i : { 108, 110, 112, 114 })
        f[i] = pvrtc ? 2u : 0u;
    f[115] = f[116] = atc ? 2u : 0u;
    f[117] = etc1 ? 2u : 0u;
    for (int i = 118; i <= 127; ++i)
        f[i] = etc2 ? 2u : 0u;
    for (int i = 128; i <= 139; ++i)
        f[i] = astc ? 2u : 0u;
    // 141 and 142 get 8 unconditionally; 143 and 144 follow the depth-texture and shadow-sampler
    // caps set before this call.
    f[141] = f[142] = 8;
    f[143] = caps.hasDepthTexture ? 8u : 0u;
    f[144] = caps.hasShadowSamplers ? 8u : 0u;
}
}

// level is both input and output: on entry the requested level, on return the level used, which
// never exceeds the request. Example: a request of 12 on a GL 3.3 context returns 6, and a request
// of 4 on an ES 3.0 context returns 2.
void FillGraphicsCapsGLES(GLESDriver& driver, GraphicsCaps& caps, int& level)
{
    GraphicsCapsGLES& gles = caps.gles;

    // 1. Level.
    int major = 0, minor = 0;
    const int supported = SupportedLevel(driver, level, major, minor);
    gles.glMajorVersion = major;
    gles.glMinorVersion = minor;
    // Taking the minimum means the context can only lower the request; a 12 from SupportedLevel
    // leaves the request as it is.
    const int L = level < supported ? level : supported;
    level = L;
    gles.glLevel = L;
    // Every later test goes through this probe, so the clamp switch is read once here.
    CapsProbe p{ driver, L, HasCommandLineArgument("force-clamped") };

    // 2, 3, 4. Baseline, strings, clip space.
    caps.requiredVertexChannelMask = 134;
    // The per-level record gives the starting bits; later lines set or clear single bits from what
    // the context reports, and some read bits back, such as 0x400 feeding maxTextureArraySlices.
    caps.shaderCaps = GetGLESVersionRecord(L).featureMask;
    caps.vendorName = GetString(driver, GL_VENDOR);
    caps.deviceName = GetString(driver, GL_RENDERER);
    caps.driverVersionText = GetString(driver, GL_VERSION);
    gles.forceClamped = p.clamped;
    // Must follow the GL_VERSION read above, since it parses that stored text; it fills
    // glesVersionFromString, which HasTextureStorage later reads through GetGraphicsCaps().
    ParseVersion(caps, caps.driverVersionText.c_str());
    caps.usesOpenGLClipSpace = true;

    // 5. GPU family.
    const core::string& renderer = caps.deviceName;
    // Family flags are substring matches on the renderer name, so one name can set several; only
    // isVivante looks at the vendor string.
    gles.isVideoCore = Contains(renderer, "VideoCore");
    // Every GPU of the phone platform counts as PowerVR.
    gles.isPowerVR = true;
    gles.isMali = Contains(renderer, "Mali");
    gles.isAdreno = Contains(renderer, "Adreno");
    gles.isTegra = Contains(renderer, "Tegra");
    gles.isIntel = Contains(renderer, "Intel");
    gles.isNVIDIA = Contains(renderer, "NVIDIA");
    gles.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    gles.isVivante = Contains(caps.vendorName, "Vivante");
    gles.isLowEndGLES2 = false;
    // Checked only at level 1, so the flag stays false on higher levels whatever the GPU; any
    // listed substring marks it.
    if (L == 1)
    {
        for (const char* lowEnd : { "Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2", "Tegra 3", "Tegra 4", "Vivante GC1000", "VideoCore IV", "Bluestacks" })
            gles.isLowEndGLES2 = gles.isLowEndGLES2 || Contains(renderer, lowEnd);
    }
    gles.invalidateOnLoad = gles.isAdreno;
    // With isPowerVR set unconditionally above, this is true for every renderer.
    gles.isTileBasedGPU = gles.isPowerVR || gles.isMali;

    // 6. Fixed values.
    caps.canDiscardSurfaceContents = true;
    caps.videoMemoryMB = float(GetVideoMemoryMBEstimate());
    // GL_STEREO is queried only on desktop levels; on ES levels, or with a null glGetIntegerv,
    // stereo quad buffers are reported absent.
    caps.hasStereoQuadBuffer = p.Desktop() && p.GetInt(0x0C33 /* GL_STEREO */) == 1;
    gles.hasDebugOutput = false;
    gles.programBinaryRetrievable = false;
    gles.canRenderToMipLevels = true;

    // 7. Extensions and level rules.
    gles.hasDebugLabel = p.Has("GL_EXT_debug_label");
    gles.hasNVDepthNonlinear = p.HasC("GL_NV_depth_nonlinear");
    gles.hasNVCoverageSample = p.HasC("GL_NV_coverage_sample");
    // On for levels 10 to 12 and 3 to 4, or on an unclamped context with all three ARB extensions;
    // this value also drives the compute values in FillFormatUsage.
    const bool compute = p.Between(10, 12) || p.Between(3, 4)
        || (p.HasC("GL_ARB_compute_shader") && p.HasC("GL_ARB_shader_image_load_store") && p.HasC("GL_ARB_shader_storage_buffer_object"));
    if (compute)
    {
        caps.shaderCaps |= 0x4000;
        // Capped at 24 storage buffers and 8 atomic counter bindings. Random-write targets take
        // the smaller of the capped storage count and the image units, e.g. 16 bindings and 8
        // units give 8. Without compute these gles limits keep their earlier values.
        gles.maxComputeBufferInputsCompute = std::min<GLint>(p.GetInt(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gles.maxAtomicCounterBindings = std::min<GLint>(p.GetInt(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        caps.maxRandomWriteTargets = std::min<GLint>(gles.maxComputeBufferInputsCompute, p.GetInt(GL_MAX_IMAGE_UNITS));
    }
    else
    {
        caps.shaderCaps &= ~0x4000u;
        caps.maxRandomWriteTargets = 0;
    }
    // 0x8000 follows maxRandomWriteTargets, so a compute context reporting 0 image units still
    // clears it.
    if (caps.maxRandomWriteTargets >= 1)
        caps.shaderCaps |= 0x8000;
    else
        caps.shaderCaps &= ~0x8000u;
    gles.hasDrawIndirect = p.Between(7, 12) || p.Between(3, 4) || p.HasC("GL_ARB_draw_indirect");
    gles.hasBaseVertex = p.Desktop() || p.HasC("GL_EXT_draw_elements_base_vertex") || p.HasC("GL_OES_draw_elements_base_vertex") || p.HasC("GL_ARB_draw_elements_base_vertex");
    // 2 where buffer copies exist (desktop, ES3 levels or the unclamped ARB extension), 1
    // otherwise.
    gles.bufferCopyMode = p.Desktop() || p.ES3() || p.HasC("GL_ARB_copy_buffer") ? 2 : 1;
    caps.hasMSAARenderToTexture = !p.clamped && (p.Has("GL_EXT_multisampled_render_to_texture") || p.Has("GL_IMG_multisampled_render_to_texture"));
    gles.hasSRGBDecode = p.HasC("GL_EXT_texture_sRGB_decode");
    gles.hasFramebufferSRGBControl = false;
    caps.srgbWriteFollowsRenderTarget = false;
    gles.srgbBlitControl = false;
    // Level 1 needs both the sRGB and PVRTC sRGB extensions; the plain Has tests mean the clamp
    // does not affect this.
    caps.hasSRGB = L != 1 || (p.Has("GL_EXT_sRGB") && p.Has("GL_EXT_pvrtc_sRGB"));
    // Render textures always exist here; without it no grab pass survives.
    caps.renderTextureSupport = 1;
    gles.hasTextureView = p.Between(10, 12) || p.HasC("GL_ARB_texture_view") || p.HasC("GL_OES_texture_view") || p.HasC("GL_EXT_texture_view");
    caps.isDesktopGL = p.Desktop();
    caps.hasTextureMaxLevel = L != 1 || p.HasC("GL_APPLE_texture_max_level");
    gles.isAboveES2 = L != 1;
    // Level 1 falls back to 1 when clamped or on VideoCore, even if GL_OES_texture_npot is
    // present.
    if (L != 1)
        caps.npotSupport = 2;
    else if (p.clamped || gles.isVideoCore)
        caps.npotSupport = 1;
    else
        caps.npotSupport = p.Has("GL_OES_texture_npot") ? 2 : 1;
    caps.hasMirrorOnce = p.Between(11, 12) || p.HasC("GL_ARB_texture_mirror_clamp_to_edge") || p.HasC("GL_EXT_texture_mirror_clamp") || p.HasC("GL_ATI_texture_mirror_once");
    // At level 1 hasTextureStorage and hasTextureStorageES2 get the same answer; other levels
    // leave hasTextureStorageES2 false.
    gles.hasTextureStorage = HasTextureStorage(p, L);
    caps.hasSparseTextures = p.HasC("GL_ARB_sparse_texture") || p.HasC("GL_EXT_sparse_texture");
    gles.hasTextureBuffer = p.Between(10, 12) || (!p.clamped && p.Between(3, 4) && p.Has("GL_EXT_texture_buffer"));
    gles.hasTextureStorageES2 = L == 1 && HasTextureStorage(p, 1);
    // Radeon HD 2, 3 and 4 renderers never get swizzle, whatever level or extension they report;
    // FillFormatUsage reads this flag.
    if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
        gles.hasTextureSwizzle = false;
    else
        gles.hasTextureSwizzle = p.Between(6, 12) || p.ES3() || p.HasC("GL_ARB_texture_swizzle") || p.HasC("GL_EXT_texture_swizzle");
    gles.isES = !p.Desktop();
    caps.supports3DTextures = L != 1 || p.Has("GL_OES_texture_3D");
    // 0x400 is off at level 1 and on Vivante; maxTextureArraySlices and hasTexture2DArrayFetch
    // below read it back, so this must stay ahead of them.
    if (L != 1 && !gles.isVivante)
        caps.shaderCaps |= 0x400;
    else
        caps.shaderCaps &= ~0x400u;
    if (p.Between(7, 12) || p.HasC("GL_ARB_texture_cube_map_array"))
        caps.shaderCaps |= 0x2000;
    else
        caps.shaderCaps &= ~0x2000u;
    gles.hasDirectStateAccess = L == 12 || p.HasC("GL_EXT_direct_state_access") || p.HasC("GL_ARB_direct_state_access");
    // 31 when copies are available at levels 10 to 12 or 4, or through an unclamped copy-image
    // extension; otherwise 0.
    caps.copyTextureSupport = p.Between(10, 12) || L == 4 || p.HasC("GL_ARB_copy_image") || p.HasC("GL_OES_copy_image") || p.HasC("GL_EXT_copy_image") ? 31u : 0u;
    caps.hasHalfFloatLinearFilter = L != 1 || p.Has("GL_OES_texture_half_float_linear") || p.Has("GL_ARB_texture_float");
    caps.hasFloatLinearFilter = p.Desktop() || p.Has("GL_OES_texture_float_linear") || p.Has("GL_ARB_texture_float");
    caps.isNotES = !p.Between(1, 4);
    // The force-desktop-glcontext switch can mark an ES level as a desktop context here without
    // changing Desktop() anywhere else.
    gles.isDesktopContext = p.Desktop() || HasCommandLineArgument("force-desktop-glcontext");
    gles.hasSamplerObjects = p.Between(6, 12) || p.ES3() || p.HasC("GL_ARB_sampler_objects");
    gles.hasInternalFormatQuery2 = p.Between(10, 12) || p.HasC("GL_ARB_internalformat_query2");
    // Capped at 32; a null glGetIntegerv gives 0 for this and the size limits below.
    caps.maxTexUnits = std::min<GLint>(p.GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    gles.hasVertexTextures = p.GetInt(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = p.GetInt(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = p.GetInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // Without bit 0x400 the slice count is fixed at 1 instead of queried.
    caps.maxTextureArraySlices = (caps.shaderCaps & 0x400) != 0 ? p.GetInt(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    // Queried only with an unclamped anisotropy extension, otherwise 1; hasAnisoFilter needs more
    // than 1, so a query returning 0 or 1 leaves it off.
    caps.maxAnisoLevel = !p.clamped && (p.Has("GL_EXT_texture_filter_anisotropic") || p.Has("WEBKIT_EXT_texture_filter_anisotropic"))
        ? p.GetInt(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    gles.defaultRTFormat = 0;
    // ES contexts whose default framebuffer reports 5, 6 and 5 red, green and blue bits get 4
    // instead of 0.
    if (!p.Desktop() && p.GetInt(GL_RED_BITS) == 5 && p.GetInt(GL_GREEN_BITS) == 6 && p.GetInt(GL_BLUE_BITS) == 5)
        gles.defaultRTFormat = 4;
    caps.hasTexture2DArrayFetch = caps.supports3DTextures && (caps.shaderCaps & 0x400) != 0;
    gles.needsDepthCubemapWorkaround = L == 1 && gles.isAdreno && !p.Has("GL_OES_depth_texture_cube_map");
    caps.hasDepthTexture = L != 1 || p.Has("GL_OES_depth_texture") || p.Has("GL_GOOGLE_depth_texture") || p.Has("WEBGL_depth_texture")
        || p.Has("GL_WEBGL_depth_texture") || p.Has("GL_ARB_depth_texture");
    gles.hasPackedDepthStencil = p.Between(2, 12) || (L == 1 && (p.Has("GL_OES_packed_depth_stencil") || p.Has("GL_EXT_packed_depth_stencil")));
    // Needs all three: depth textures, no Adreno cube-map workaround and packed depth-stencil; the
    // workaround applies only at level 1.
    caps.hasDepthStencilTexture = caps.hasDepthTexture && !gles.needsDepthCubemapWorkaround && gles.hasPackedDepthStencil;
    gles.hasInvalidateFramebuffer = p.Between(10, 12) || p.ES3() || p.HasC("GL_ARB_invalidate_subdata") || p.HasC("GL_EXT_discard_framebuffer");
    // Desktop gets both. ES3 levels, and clamped level 1, take blit from the level alone, while
    // MSAA resolve may also come from GL_APPLE_framebuffer_multisample even when clamped.
    // Unclamped level 1 needs the NV blit and read-buffer pair, or else the ARB blit or APPLE
    // multisample extensions.
    if (p.Desktop())
        gles.hasBlitFramebuffer = gles.hasMSAAResolve = true;
    else if (p.ES3() || p.clamped)
    {
        gles.hasBlitFramebuffer = p.ES3();
        gles.hasMSAAResolve = gles.hasBlitFramebuffer || p.Has("GL_APPLE_framebuffer_multisample");
    }
    else if (p.Has("GL_NV_framebuffer_blit") && p.Has("GL_NV_read_buffer"))
        gles.hasBlitFramebuffer = gles.hasMSAAResolve = true;
    else
    {
        gles.hasBlitFramebuffer = p.Has("GL_ARB_framebuffer_blit");
        gles.hasMSAAResolve = gles.hasBlitFramebuffer || p.Has("GL_APPLE_framebuffer_multisample");
    }
    gles.hasBlitScaled = p.HasC("GL_EXT_framebuffer_multisample_blit_scaled");
    // Only desktop levels can set this; Intel and AMD renderers set it even with
    // GL_ARB_ES2_compatibility.
    gles.lacksES2Compatibility = p.Desktop() && (!p.Has("GL_ARB_ES2_compatibility") || gles.isIntel || gles.isAMD);
    gles.hasMRT = p.Between(2, 12) || (L == 1 && (p.Has("WEBGL_draw_buffers") || (p.Has("GL_NV_draw_buffers") && p.Has("GL_NV_fbo_color_attachments"))));
    gles.hasDepth24 = L != 1 || p.Has("GL_OES_depth24");
    // Both bits are cleared first so they depend only on the attachment count, not on the version
    // record.
    caps.shaderCaps &= ~(0x10u | 0x200000u);
    if (gles.hasMRT)
    {
        const GLint attachments = p.GetInt(GL_MAX_COLOR_ATTACHMENTS);
        // Clamped to 1..8; 4 attachments set 0x10 but not 0x200000, and only 8 sets both.
        caps.maxMRTs = attachments < 1 ? 1 : (attachments > 8 ? 8 : attachments);
        if (caps.maxMRTs > 3)
            caps.shaderCaps |= 0x10;
        if (caps.maxMRTs > 7)
            caps.shaderCaps |= 0x200000;
    }
    else
        caps.maxMRTs = 1;
    caps.npotRenderTextureSupport = caps.npotSupport;
    caps.isGLES2 = L == 1;
    caps.isDesktopCore = p.Desktop();
    // ES levels always; desktop 8 to 12 unless Intel; desktop 5 to 7 only with the unclamped ARB
    // extension and not Intel.
    gles.hasES2CompatibilityShaders = p.Between(1, 4) || (p.Between(8, 12) && !gles.isIntel)
        || (p.Between(5, 7) && !p.clamped && p.Has("GL_ARB_ES2_compatibility") && !gles.isIntel);
    // GL_DRAW_FRAMEBUFFER is used only on Vivante with MSAA resolve; every other case binds
    // GL_FRAMEBUFFER.
    gles.drawFramebufferTarget = gles.hasMSAAResolve && gles.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    gles.hasClearDepthf = p.Between(8, 12) || p.Between(1, 4) || p.HasC("GL_ARB_ES2_compatibility");
    caps.maxRenderTextureSize = p.GetInt(GL_MAX_RENDERBUFFER_SIZE);
    gles.separateStencilInvalidate = false;
    gles.clearAlphaBeforePresent = false;
    // All three shadow flags come from GL_EXT_shadow_samplers alone on every level, and
    // FillFormatUsage reads hasShadowSamplers.
    caps.hasShadowSamplers = caps.hasNativeShadowMaps = caps.hasShadowCompare = p.Has("GL_EXT_shadow_samplers");
    const bool halfVertices = p.Desktop() || p.ES3() || p.HasC("GL_OES_vertex_half_float");
    // Every vertex format gets mask 15; index 1 alone is then cleared when halfVertices is false.
    for (int i = 0; i < kVertexComponentFormatCount; ++i)
        caps.vertexFormatDimensionMasks[i] = 15;
    caps.vertexFormatDimensionMasks[1] = halfVertices ? 15 : 0;
    gles.hasMapBuffer = p.Desktop() || p.HasC("GL_OES_mapbuffer") || p.HasC("GL_ARB_vertex_buffer_object");
    gles.hasMapBufferRange = p.Desktop() || p.ES3() || p.HasC("GL_EXT_map_buffer_range") || p.HasC("GL_ARB_map_buffer_range");
    gles.hasCopyBuffer = p.Desktop() || p.ES3() || p.HasC("GL_ARB_copy_buffer");
    gles.usesDefaultVertexArray = p.Between(3, 12);
    gles.useMappedDynamicVBO = false;
    caps.shaderCapsExtra = GetDeviceGeneration() > 17 ? 1u : 0u;
    gles.hasES3Compatibility = p.Desktop() && p.Has("GL_ARB_ES3_compatibility");
    gles.hasES31Compatibility = p.Desktop() && p.Has("GL_ARB_ES3_1_compatibility");
    gles.hasHighpFragment = L != 1;
    // At level 1 highp fragment floats count as present when the driver reports any nonzero range
    // or precision; with a null glGetShaderPrecisionFormat the flag stays false.
    if (L == 1 && driver.gl.glGetShaderPrecisionFormat != nullptr)
    {
        GLint range[2] = { 0, 0 };
        GLint precision = 0;
        driver.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gles.hasHighpFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    caps.isESProfile = p.Between(1, 4);
    gles.hasShaderTextureLod = L != 1 || p.Has("GL_EXT_shader_texture_lod");
    gles.hasFenceSync = p.Between(2, 12);
    gles.hasMultiview = !p.clamped && p.ES3() && p.Has("GL_OVR_multiview");
    caps.hasMultiviewMSAARenderToTexture = !p.clamped && p.ES3() && p.Has("GL_OVR_multiview_multisampled_render_to_texture");
    caps.hasRenderTargetArrayIndex = p.Between(4, 12) || caps.hasMultiviewMSAARenderToTexture;
    gles.hasTextureMaxLevelES = L != 1 || p.HasC("GL_APPLE_texture_max_level");
    gles.s3tcWithoutTextureStorage = false;
    gles.etcWithoutTextureStorage = gles.isVivante;

    gles.supportedShaderProgramCount = 0;
    // Appends in order, at most three types on any level: level 12 gives 6, 7, 8; level 4 gives 4,
    // 3, 2; level 1 gives 5.
    auto addProgram = [&](int type) { gles.supportedShaderPrograms[gles.supportedShaderProgramCount++] = type; };
    if (p.Desktop())
    {
        addProgram(6);
        if (p.Between(8, 12))
            addProgram(7);
        if (p.Between(10, 12))
            addProgram(8);
    }
    else if (L == 1)
        addProgram(5);
    else
    {
        addProgram(4);
        if (p.Between(3, 4))
            addProgram(3);
        if (L == 4)
            addProgram(2);
    }

    // A clamped context keeps extension-based geometry and tessellation stages only at level 4.
    const bool extensionStagesAllowed = L == 4 || !p.clamped;
    if (p.Desktop() || (extensionStagesAllowed && (p.Has("GL_ARB_geometry_shader4") || p.Has("GL_OES_geometry_shader") || p.Has("GL_EXT_geometry_shader"))))
        caps.shaderCaps |= 0x1000;
    else
        caps.shaderCaps &= ~0x1000u;
    // OpenGL ES has no GL_PROGRAM_POINT_SIZE switch (point size is always the shader's).
    gles.needsProgramPointSize = p.Desktop();
    // Levels 7 to 12 always get 0x30000; others need a tessellation extension under the rule
    // above.
    if (p.Between(7, 12) || (extensionStagesAllowed && (p.Has("GL_ARB_tessellation_shader") || p.Has("GL_OES_tessellation_shader") || p.Has("GL_EXT_tessellation_shader"))))
        caps.shaderCaps |= 0x30000;
    else
        caps.shaderCaps &= ~0x30000u;
    // Level 1 has none; levels 7 to 12 or the unclamped ARB extension query the limit capped at 4;
    // all other levels get 1.
    if (L == 1)
        gles.maxTransformFeedbackBuffers = 0;
    else if (p.Between(7, 12) || p.HasC("GL_ARB_transform_feedback3"))
        gles.maxTransformFeedbackBuffers = std::min<GLint>(p.GetInt(0x8E70 /* GL_MAX_TRANSFORM_FEEDBACK_BUFFERS */), 4);
    else
        gles.maxTransformFeedbackBuffers = 1;
    caps.hasGPUSkinningPoseBuffers = false;
    caps.hasGPUSkinningCompute = false;
    gles.bufferAlignment = 64;
    // Level 1 reports vectors, so they are multiplied by 4: 128 vectors become 512 components.
    gles.maxVertexUniformComponents = L == 1 ? p.GetInt(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : p.GetInt(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gles.disableUniformBuffers = false;
    gles.hasUniformBuffers = p.Desktop() || p.ES3() || p.HasC("GL_ARB_uniform_buffer_object");
    if (gles.hasUniformBuffers)
    {
        // Queried only with uniform buffers; otherwise block size and binding count keep their
        // earlier values.
        gles.maxUniformBlockSize = p.GetInt(GL_MAX_UNIFORM_BLOCK_SIZE);
        gles.maxUniformBufferBindings = std::min<GLint>(p.GetInt(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    // Cleared, then set again only when uniform buffers and an instancing path, by level or
    // extension, both exist.
    caps.shaderCaps &= ~0x800u;
    if (gles.hasUniformBuffers && (p.Desktop() || p.ES3() || p.HasC("GL_NV_draw_instanced") || p.HasC("GL_EXT_draw_instanced") || p.HasC("GL_ARB_draw_instanced") || p.HasC("ANGLE_instanced_arrays")))
        caps.shaderCaps |= 0x800;
    gles.maxVertexAttributes = std::min<GLint>(p.GetInt(GL_MAX_VERTEX_ATTRIBS), 15);
    gles.needsMaliBufferWorkaround = gles.isMali;
    caps.hasDrawBuffersBlend = p.Between(7, 12) || (p.Desktop() && p.Has("GL_ARB_draw_buffers_blend"));
    caps.hasBlendMinMax = L != 1 || p.Has("GL_EXT_blend_minmax");
    // Clamped contexts lose advanced blending except at level 4, while the coherent variant below
    // uses HasC and is lost at every clamped level.
    caps.hasBlendAdvanced = (p.clamped && L != 4) ? false : (p.Has("GL_KHR_blend_equation_advanced") || p.Has("GL_NV_blend_equation_advanced"));
    caps.hasBlendAdvancedCoherent = p.HasC("GL_KHR_blend_equation_advanced_coherent") || p.HasC("GL_NV_blend_equation_advanced_coherent");
    gles.hasPolygonMode = p.Desktop();
    // Refused on NVIDIA, Tegra and Adreno renderers and when clamped; hasTimerQuery picks it up
    // whenever it is set.
    gles.hasDisjointTimerQuery = !(gles.isNVIDIA || gles.isTegra || gles.isAdreno || p.clamped) && p.Has("GL_EXT_disjoint_timer_query");
    caps.hasTimerQuery = p.Between(6, 12) || p.HasC("GL_ARB_timer_query") || p.HasC("GL_NV_timer_query") || gles.hasDisjointTimerQuery;
    gles.hasClipDistance = p.Desktop() || p.HasC("GL_EXT_clip_cull_distance");
    gles.hasDepthClamp = p.Desktop() || p.HasC("GL_ARB_depth_clamp");
    // 1 on desktop levels, 3 with multiview, 0 otherwise.
    caps.stereoMode = p.Desktop() ? 1 : (gles.hasMultiview ? 3 : 0);

    // 8. Multisampling.
    if (L >= 2)
        caps.hasMultisampleRenderbuffers = true;
    else if (p.clamped || p.Has("GL_EXT_multisampled_render_to_texture") || p.Has("GL_IMG_multisampled_render_to_texture"))
        caps.hasMultisampleRenderbuffers = caps.hasMSAARenderToTexture;
    else if (p.Has("GL_ARB_framebuffer_object") || p.Has("GL_APPLE_framebuffer_multisample"))
        caps.hasMultisampleRenderbuffers = true;
    else if (p.Has("GL_NV_framebuffer_multisample"))
        caps.hasMultisampleRenderbuffers = p.Has("GL_NV_framebuffer_blit");
    else
        caps.hasMultisampleRenderbuffers = false;
    // Level 2 and up always have multisample renderbuffers; at level 1 they follow
    // hasMSAARenderToTexture when clamped or when such an extension exists. Only when neither path
    // exists is the limit fixed at 1.
    if (!caps.hasMultisampleRenderbuffers && !caps.hasMSAARenderToTexture)
        gles.maxAntiAliasing = 1;
    else
    {
        // The IMG extension has its own sample-count enum. A result of 0, including from a null
        // glGetIntegerv, turns both multisample flags off and leaves 1.
        gles.maxAntiAliasing = p.GetInt(p.Has("GL_IMG_multisampled_render_to_texture") ? GLenum(GL_MAX_SAMPLES_IMG) : GLenum(GL_MAX_SAMPLES));
        if (gles.maxAntiAliasing == 0)
        {
            caps.hasMultisampleRenderbuffers = caps.hasMSAARenderToTexture = false;
            gles.maxAntiAliasing = 1;
        }
    }

    // 9. Report. The extension list is read without the "no-extensions" test.
    ConsolePrint("Renderer: %s\n", caps.deviceName.c_str());
    ConsolePrint("Vendor:   %s\n", caps.vendorName.c_str());
    ConsolePrint("Version:  %s\n", caps.driverVersionText.c_str());
    ConsolePrint("GLES:     %d\n", gles.glesVersionFromString);
    // An empty extension string is logged as a failure line instead of the list.
    const core::string extensions = driver.GetExtensionsString();
    if (extensions.empty())
        ConsolePrint("glGetString(GL_EXTENSIONS) - failure\n");
    else
        ConsolePrintLongText(extensions.c_str(), 1023);

    // 10. Format usage.
    FillFormatUsage(p, caps, compute);
}
