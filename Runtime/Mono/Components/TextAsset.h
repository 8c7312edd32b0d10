// A text or binary blob stored in asset files, read by scripts as text or
// bytes; also the base of the script asset, which reuses its storage but not
// its serialized field. The text may hold zero bytes: its length is the byte
// count.
//
// Threading: as every Object (main thread; loaded on the loading thread).
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/CoreString.h"

class TextAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(TextAsset, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TextAsset() override;

    void AwakeFromLoad(AwakeFromLoadMode) override {}

    const core::string& GetScriptText() const { return m_Script; }
    void SetScriptText(const core::string& text) { m_Script = text; }

protected:
    core::string m_Script;
};
