// The first object (local identifier 1) of a scene's shared-assets file and
// of the global managers' assets file: the assets to load before the scene
// ("m_Assets") and the asset bundles whose preload assets load first
// ("m_Dependencies").
//
// Threading: read on the loading thread while its file loads; main thread
// otherwise.
//
//   PreloadData* preload = NewObject<PreloadData>();
//   preload->GetAssets().push_back(PPtr<Object>::FromInstanceID(textureID));
#pragma once

#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"

class PreloadData : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(PreloadData, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 150 };

    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PreloadData() override;

    dynamic_array<PPtr<Object> >& GetAssets() { return m_Assets; }
    const dynamic_array<PPtr<Object> >& GetAssets() const { return m_Assets; }
    std::vector<core::string>& GetDependencies() { return m_Dependencies; }
    const std::vector<core::string>& GetDependencies() const { return m_Dependencies; }

private:
    dynamic_array<PPtr<Object> > m_Assets;
    std::vector<core::string> m_Dependencies;
};
