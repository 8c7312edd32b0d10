// Properties an audio extension stores on a listener or a source: records of
// (extension name id, property name id, value) read and cleared through the
// script interface.
//
// Threading: main thread.
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class AudioExtensionProperties
{
public:
    struct Record
    {
        int32_t extensionName;
        int32_t propertyName;
        float value;
    };

    AudioExtensionProperties() : m_Records(kMemDynamicArray) {}

    int GetCount() const { return static_cast<int>(m_Records.size()); }
    // Fields of record `index`; 0 outside [0, count).
    int32_t GetExtensionName(int index) const { return InRange(index) ? m_Records[static_cast<size_t>(index)].extensionName : 0; }
    int32_t GetPropertyName(int index) const { return InRange(index) ? m_Records[static_cast<size_t>(index)].propertyName : 0; }
    float GetValue(int index) const { return InRange(index) ? m_Records[static_cast<size_t>(index)].value : 0.0f; }
    void Add(const Record& record) { m_Records.push_back(record); }
    // Removes the extension's records, each replaced by the last record.
    void Clear(int32_t extensionName)
    {
        for (size_t i = m_Records.size(); i-- > 0;)
            if (m_Records[i].extensionName == extensionName)
            {
                m_Records[i] = m_Records.back();
                m_Records.pop_back();
            }
    }
    void FreeAll() { m_Records.clear_dealloc(); }

private:
    bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < m_Records.size(); }

    dynamic_array<Record> m_Records;
};
