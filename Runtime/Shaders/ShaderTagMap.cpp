/*
 * Interns shader tag strings as small integer ids in one process-wide map, ignoring ASCII case.
 * Create takes a read lock for lookups and a write lock only to insert, so concurrent callers get
 * the same id for the same name. Ids follow insertion order, and id 0 is reserved so it can mean
 * "no tag". InitializeShaderTagMap must run before GetShaderTagMap; cleanup deletes the map and
 * zeroes the built-in id table.
 */
#include "Runtime/Shaders/ShaderTagMap.h"

#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

BuiltinShaderTags g_ShaderTags = {};

namespace
{
// Compares byte by byte after folding A-Z to lowercase, so "Vertex" and "VERTEX" are equal. The
// result is -1, 0 or 1, and the loop stops at the first difference or at the shared terminator.
int TagAsciiCompare(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + ('a' - 'A'));
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}


// Because lookup ignores case, "VERTEX" here gets the same id as "Vertex" below, and
// "SHADOWCASTER" gets the same id as the earlier SHADOWCASTER tag.
const char* const kShaderLightModeNames[kShaderLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE",
    "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED",
};

ShaderTagMap* g_ShaderTagMap = nullptr;
}

// Outside the anonymous namespace: the class's Impl holds one.
struct ShaderTagNameLess
{
    // Keys must be ordered with the same case-insensitive rule used to find them, or lookups would
    // miss names that differ only in case.
    bool operator()(const char* a, const char* b) const { return TagAsciiCompare(a, b) < 0; }
};

typedef std::map<const char*, ShaderTag, ShaderTagNameLess, stl_allocator<std::pair<const char* const, ShaderTag>, kMemShader> > ShaderTagNameMap;

struct ShaderTagMap::Impl
{
    ShaderTagNameMap map;
    mutable ReadWriteSpinLock lock;
};

ShaderTagMap::ShaderTagMap()
    : m_Impl(MIRUX_NEW(Impl, kMemShader)())
{
}

ShaderTagMap::~ShaderTagMap()
{
    // The map owns its key strings, which Create copied, so each one is freed before the map goes
    // away.
    for (ShaderTagNameMap::iterator it = m_Impl->map.begin(); it != m_Impl->map.end(); ++it)
        MIRUX_FREE(kMemShader, const_cast<char*>(it->first));
    MIRUX_DELETE(m_Impl, kMemShader);
}

// Null or empty text returns id 0 without touching the map.
ShaderTag ShaderTagMap::Create(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    {
        ReadWriteSpinLock::AutoReadLock shared(m_Impl->lock);
        ShaderTagNameMap::const_iterator found = m_Impl->map.find(text);
        if (found != m_Impl->map.end())
            return found->second;
    }
    // The copy is made outside the lock to keep the write-locked section short. It is freed again
    // if another thread got there first.
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MIRUX_MALLOC(kMemShader, length));
    std::memcpy(copy, text, length);

    ReadWriteSpinLock::AutoWriteLock exclusive(m_Impl->lock);
    // A second lookup under the write lock is needed, because another caller may have inserted the
    // name between the two locks.
    ShaderTagNameMap::const_iterator found = m_Impl->map.find(text);
    if (found != m_Impl->map.end())
    {
        MIRUX_FREE(kMemShader, copy);
        return found->second;
    }
    // Entries are never removed, so the size before inserting gives dense ids: the first tag gets
    // 0, the next 1, and so on.
    const ShaderTag id = ShaderTag(m_Impl->map.size());
    m_Impl->map.insert(std::make_pair(static_cast<const char*>(copy), id));
    return id;
}

core::string ShaderTagMap::GetTagName(ShaderTag tag) const
{
    if (tag == 0)
        return core::string();
    ReadWriteSpinLock::AutoReadLock shared(m_Impl->lock);
    // Names are looked up by value with a linear scan. A tag not in the map gives "<unknown tag>".
    for (ShaderTagNameMap::const_iterator it = m_Impl->map.begin(); it != m_Impl->map.end(); ++it)
        if (it->second == tag)
            return core::string(it->first, kMemShader);
    return core::string("<unknown tag>");
}

size_t ShaderTagMap::GetCount() const
{
    ReadWriteSpinLock::AutoReadLock shared(m_Impl->lock);
    return m_Impl->map.size();
}

void ShaderTagMap::RegisterBuiltinTags(BuiltinShaderTags& ids)
{
    // Takes id 0, so no real string ever reads as "no tag".
    Create("<invalid>");
    // These ids are stored in g_ShaderTags for callers that compare tags without looking up
    // strings.
    ids.lightMode = Create("LIGHTMODE");
    ids.shadowCaster = Create("SHADOWCASTER");
    ids.shadowCollector = Create("SHADOWCOLLECTOR");
    ids.vertex = Create("Vertex");
    ids.vertexLM = Create("VertexLM");
    ids.vertexLMRGBM = Create("VertexLMRGBM");
    ids.trueValue = Create("true");
    ids.queue = Create("QUEUE");
    ids.requireOptions = Create("REQUIREOPTIONS");
    ids.forceNoShadowCasting = Create("FORCENOSHADOWCASTING");
    ids.ignoreProjector = Create("IGNOREPROJECTOR");
    ids.shadowSupport = Create("SHADOWSUPPORT");
    ids.passFlags = Create("PASSFLAGS");
    ids.renderType = Create("RenderType");
    ids.disableBatching = Create("DisableBatching");
    ids.lodFading = Create("LodFading");
    ids.renderPipeline = Create("RenderPipeline");
    // Light mode names go in last, so any that match an earlier tag ignoring case reuse its id
    // instead of adding one.
    for (int mode = 0; mode < kShaderLightModeCount; ++mode)
        ids.lightModes[mode] = Create(kShaderLightModeNames[mode]);
}

ShaderTagMap* GetShaderTagMapPtr()
{
    return g_ShaderTagMap;
}

ShaderTagMap& GetShaderTagMap()
{
    return *g_ShaderTagMap;
}

void InitializeShaderTagMap()
{
    // A second call does nothing, so the built-in ids are registered only once.
    if (g_ShaderTagMap != nullptr)
        return;
    g_ShaderTagMap = MIRUX_NEW(ShaderTagMap, kMemShader)();
    g_ShaderTagMap->RegisterBuiltinTags(g_ShaderTags);
}

void CleanupShaderTagMap()
{
    MIRUX_DELETE(g_ShaderTagMap, kMemShader);
    g_ShaderTagMap = nullptr;
    // Resets the built-in ids to zero, so stale ids from the deleted map are not used.
    g_ShaderTags = BuiltinShaderTags();
}
