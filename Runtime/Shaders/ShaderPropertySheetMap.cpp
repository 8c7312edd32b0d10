/*
 * Keeps one sheet per property name, made on first request and returned unchanged afterwards; the
 * map owns each sheet, and Clear releases each one before emptying the map.
 */
#include "Runtime/Shaders/ShaderPropertySheetMap.h"

ShaderPropertySheet& ShaderPropertySheetMap::GetOrCreate(FastPropertyName name)
{
    SheetMap::iterator found = m_Sheets.find(name);
    if (found != m_Sheets.end())
        return *found->second;
    // The new sheet starts with one reference, which the map owns; Clear drops it.
    ShaderPropertySheet* sheet = MIRUX_NEW(ShaderPropertySheet, m_Label)(m_Label);
    m_Sheets.insert(std::make_pair(name, sheet));
    return *sheet;
}

ShaderPropertySheet* ShaderPropertySheetMap::Find(FastPropertyName name) const
{
    SheetMap::const_iterator found = m_Sheets.find(name);
    return found != m_Sheets.end() ? found->second : nullptr;
}

void ShaderPropertySheetMap::Clear()
{
    for (SheetMap::iterator it = m_Sheets.begin(); it != m_Sheets.end(); ++it)
        it->second->Release();
    m_Sheets.clear();
}
