/*
 * Keeps one process-wide keyword table that maps names to dense indices in insertion order, with
 * helpers that move between space-separated keyword text, bit masks and sorted name lists. The
 * table is a map keyed by heap copies of the names and guarded by a read-write spin lock: Create
 * looks a name up under the read lock, then allocates a copy and takes the write lock, checking
 * again before inserting. InitializeShaderKeywordMap registers the builtin names first, so on an
 * empty map each one's index is its position in the list. When the table is full, refused names
 * all map to the last valid index.
 */
#include "Runtime/Shaders/ShaderKeywordMap.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogEntryOnce.h"

namespace
{
// Registration follows this order, so reordering the list changes the builtin keyword indices.
const char* const kBuiltinShaderKeywords[ShaderKeywordMap::kBuiltinKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE",
    "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING",
    "SHADOWS_SHADOWMASK", "FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "_EMISSION",
    "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "MIRUX_HDR_ON", "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE", "INSTANCING_ON", "PROCEDURAL_INSTANCING_ON",
    "MIRUX_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA", "STEREO_INSTANCING_ON",
    "STEREO_MULTIVIEW_ON", "EDITOR_VISUALIZATION",
};

// Keyword parsing stays off the heap below this many bytes.
const size_t kKeywordStackBufferSize = 1999;


ShaderKeywordMap* g_ShaderKeywordMap = nullptr;

// Byte order through strcmp, so sorted output does not depend on locale or on index order.
bool KeywordNameByteLess(const core::string& a, const core::string& b)
{
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}
}

// Outside the anonymous namespace: the class's Impl holds one.
struct ShaderKeywordNameLess
{
    // Compares text, not pointers, so a lookup with any string of the same characters finds the
    // stored copy.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

typedef std::map<const char*, int, ShaderKeywordNameLess, stl_allocator<std::pair<const char* const, int>, kMemShader> > ShaderKeywordNameMap;

struct ShaderKeywordMap::Impl
{
    ShaderKeywordNameMap map;
    mutable ReadWriteSpinLock lock;
};

ShaderKeywordMap::ShaderKeywordMap()
    : m_Impl(MIRUX_NEW(Impl, kMemShader)())
{
}

ShaderKeywordMap::~ShaderKeywordMap()
{
    // The map owns its key copies; they are freed here because the map holds only raw pointers.
    for (ShaderKeywordNameMap::iterator it = m_Impl->map.begin(); it != m_Impl->map.end(); ++it)
        MIRUX_FREE(kMemShader, const_cast<char*>(it->first));
    MIRUX_DELETE(m_Impl, kMemShader);
}

int ShaderKeywordMap::Create(const char* name)
{
    // A null name is treated as the empty name and gets an index like any other.
    if (name == nullptr)
        name = "";
    {
        ReadWriteSpinLock::AutoReadLock shared(m_Impl->lock);
        ShaderKeywordNameMap::const_iterator found = m_Impl->map.find(name);
        if (found != m_Impl->map.end())
            return found->second;
        if (m_Impl->map.size() >= size_t(kMaxKeywords))
        {
            core::string message = FormatString(
                "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
                "You will have to delete some shaders or make them use less keywords.\n"
                "Keywords used in project now:",
                int(kMaxKeywords), name);
            // The message lists every known name to show what fills the table.
            for (ShaderKeywordNameMap::const_iterator it = m_Impl->map.begin(); it != m_Impl->map.end(); ++it)
            {
                message += " ";
                message += it->first;
            }
            LogEntryOnce(message.c_str(), kLogModeErrorWithLocation, 0);
            // The last valid index keeps every caller's mask access in range.
            return kMaxKeywords - 1;
        }
    }

    // The copy is made before the write lock, so no allocation happens while other threads are
    // locked out.
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(MIRUX_MALLOC(kMemShader, length));
    std::memcpy(copy, name, length);

    ReadWriteSpinLock::AutoWriteLock exclusive(m_Impl->lock);
    // Another thread may have added the name between the two locks; its index wins and the copy is
    // discarded.
    ShaderKeywordNameMap::const_iterator found = m_Impl->map.find(name);
    if (found != m_Impl->map.end())
    {
        MIRUX_FREE(kMemShader, copy);
        return found->second;
    }
    if (m_Impl->map.size() >= size_t(kMaxKeywords))
    {
        // Filled up by other threads meanwhile: refuse like above, reported
        // by the next lookup of the same name.
        MIRUX_FREE(kMemShader, copy);
        return kMaxKeywords - 1;
    }
    // The index is the count before insertion and nothing is ever erased, so indices stay dense:
    // after n names, the next one gets n.
    const int index = int(m_Impl->map.size());
    m_Impl->map.insert(std::make_pair(static_cast<const char*>(copy), index));
    return index;
}

core::string ShaderKeywordMap::GetKeywordName(int index) const
{
    ReadWriteSpinLock::AutoReadLock shared(m_Impl->lock);
    // A linear scan over values, since the map is keyed by name; an unknown index gives an empty
    // string.
    for (ShaderKeywordNameMap::const_iterator it = m_Impl->map.begin(); it != m_Impl->map.end(); ++it)
        if (it->second == index)
            return core::string(it->first, kMemShader);
    return core::string();
}

size_t ShaderKeywordMap::GetCount() const
{
    ReadWriteSpinLock::AutoReadLock shared(m_Impl->lock);
    return m_Impl->map.size();
}

void ShaderKeywordMap::RegisterBuiltinKeywords()
{
    for (const char* keyword : kBuiltinShaderKeywords)
        Create(keyword);
}

ShaderKeywordMap* GetShaderKeywordMapPtr()
{
    return g_ShaderKeywordMap;
}

ShaderKeywordMap& GetShaderKeywordMap()
{
    return *g_ShaderKeywordMap;
}

void InitializeShaderKeywordMap()
{
    // A second call keeps the existing map and its indices.
    if (g_ShaderKeywordMap != nullptr)
        return;
    g_ShaderKeywordMap = MIRUX_NEW(ShaderKeywordMap, kMemShader)();
    g_ShaderKeywordMap->RegisterBuiltinKeywords();
}

void CleanupShaderKeywordMap()
{
    MIRUX_DELETE(g_ShaderKeywordMap, kMemShader);
    g_ShaderKeywordMap = nullptr;
}

// Tokens are split on single spaces, and empty tokens from leading, trailing or repeated spaces
// are skipped. For "FOG_EXP _EMISSION" (17 bytes), the space at 7 gives "FOG_EXP", then start 8
// runs to 17 for "_EMISSION", and start 18 ends the loop. Names not yet known are created, and the
// map must already exist.
void KeywordStringToMask(const char* text, size_t length, ShaderKeywordMask& mask)
{
    mask.Clear();
    if (text == nullptr || length == 0)
        return;
    char stackBuffer[kKeywordStackBufferSize];
    // Text of up to 1998 bytes fits the stack buffer with its terminator; longer text uses a
    // temporary heap buffer.
    char* scratch = length + 1 <= kKeywordStackBufferSize ? stackBuffer : static_cast<char*>(MIRUX_MALLOC(kMemTempAlloc, length + 1));
    ShaderKeywordMap& keywords = GetShaderKeywordMap();
    size_t start = 0;
    // The condition includes start == length so a last token without a trailing space is read;
    // there memchr scans zero bytes, and start then moves past length.
    while (start <= length)
    {
        const char* space = static_cast<const char*>(std::memchr(text + start, ' ', length - start));
        const size_t end = space != nullptr ? size_t(space - text) : length;
        if (end > start)
        {
            std::memcpy(scratch, text + start, end - start);
            scratch[end - start] = '\0';
            mask.Enable(keywords.Create(scratch));
        }
        start = end + 1;
    }
    if (scratch != stackBuffer)
        MIRUX_FREE(kMemTempAlloc, scratch);
}

void KeywordStringToMask(const char* text, ShaderKeywordMask& mask)
{
    // Null text counts as length 0, which gives an empty mask.
    KeywordStringToMask(text, text != nullptr ? std::strlen(text) : 0, mask);
}

void KeywordMaskToNames(const ShaderKeywordMask& mask, ShaderKeywordNames& names)
{
    names.clear();
    names.reserve(size_t(mask.Count()));
    const ShaderKeywordMap* keywords = GetShaderKeywordMapPtr();
    for (int index = 0; index < ShaderKeywordMask::kMaxKeywords; ++index)
        if (mask.IsEnabled(index))
            names.push_back(keywords != nullptr ? keywords->GetKeywordName(index) : core::string());
    std::sort(names.begin(), names.end(), KeywordNameByteLess);
}

void JoinKeywordNames(const ShaderKeywordNames& names, core::string& text)
{
    size_t total = 0;
    for (const core::string& name : names)
        total += name.size() + 1;
    text.clear();
    text.reserve(total);
    for (const core::string& name : names)
    {
        if (!text.empty())
            text += " ";
        text += name;
    }
}

void KeywordMaskToString(const ShaderKeywordMask& mask, core::string& text)
{
    ShaderKeywordNames names;
    KeywordMaskToNames(mask, names);
    JoinKeywordNames(names, text);
}

void SortAndJoinKeywordNames(const ShaderKeywordNames& names, core::string& text)
{
    // The caller's list keeps its order; only the copy is sorted.
    ShaderKeywordNames sorted(names);
    std::sort(sorted.begin(), sorted.end(), KeywordNameByteLess);
    JoinKeywordNames(sorted, text);
}
