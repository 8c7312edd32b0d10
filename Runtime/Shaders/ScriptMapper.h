// The shader name registry (class 94 "ScriptMapper", global manager slot 4):
// shader references by name, loaded with the global managers and read-only
// afterwards, plus the old names of the built-in legacy shaders. Engine code
// and scripts find shaders here; so do the fall-backs and dependencies of
// shaders that are not baked.
//
// Threading: main thread only.
//
//   Shader* standard = GetScriptMapper() != nullptr ? GetScriptMapper()->FindShader("Standard") : nullptr;
#pragma once

#include <map>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"

class Shader;

// The stored form of the name table: its pairs in stored order.
struct ScriptMapperStoredNames
{
    MIRUX_DECLARE_SERIALIZE(NameToObjectMap)
    SerializedMapEntries<PPtr<Shader>, core::string> m_ObjectToName;
};

// Reference to name (the stored part) and its index, name to references in
// insertion order (ascending instance ids), rebuilt after every read.
class NameToObjectMap
{
public:
    typedef std::map<PPtr<Shader>, core::string> ObjectToName;
    typedef std::multimap<core::string, PPtr<Shader> > NameToObject;

    void Add(const core::string& name, PPtr<Shader> shader);
    void RebuildIndex();
    Shader* Find(const core::string& name) const;

    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};

class ScriptMapper : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 94 };
    // Set on a transfer: the name table takes part only for a mapper that
    // preloads its shaders.
    enum : uint32_t { kTransferShaderNamesOnlyWhenPreloading = 1u << 1 };

    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    // The last live shader of the name whose hide flags are not all of 61,
    // else the first live one; then once more under the legacy rename.
    Shader* FindShader(const core::string& name) const;

    NameToObjectMap& GetShaders() { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders;
};

ScriptMapper* GetScriptMapper();
// The new name of an old built-in shader name (exact case), or null.
const char* GetRenamedLegacyShaderName(const char* name);
