// Property sheets by property name, each owned by the map (the forward render
// loop keeps one per grab texture name). Destroying or clearing the map
// releases every sheet.
//
// Threading: one owner; no locking.
#pragma once

#include <map>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class ShaderPropertySheetMap
{
public:
    explicit ShaderPropertySheetMap(MemLabelIdentifier label = kMemShader) : m_Label(label) {}
    ~ShaderPropertySheetMap() { Clear(); }
    ShaderPropertySheetMap(const ShaderPropertySheetMap&) = delete;
    ShaderPropertySheetMap& operator=(const ShaderPropertySheetMap&) = delete;

    // The sheet of that name, made empty under the map's label when new.
    ShaderPropertySheet& GetOrCreate(FastPropertyName name);
    ShaderPropertySheet* Find(FastPropertyName name) const;
    size_t GetCount() const { return m_Sheets.size(); }
    void Clear();

private:
    typedef std::map<FastPropertyName, ShaderPropertySheet*, std::less<FastPropertyName>,
        stl_allocator<std::pair<const FastPropertyName, ShaderPropertySheet*>, kMemShader> > SheetMap;

    MemLabelIdentifier m_Label;
    SheetMap m_Sheets;
};
