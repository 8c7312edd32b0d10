// The saved values of a material ("m_SavedProperties"): texture slots,
// floats and colours by property name. It keeps values for properties the
// current shader does not declare, so switching back to a shader that does
// restores them; the sheet drawing reads is rebuilt from it.
//
// Stored as three "map" fields keyed by the names' texts, written in
// byte-wise name order (not registration order); a repeated name reads
// first-wins. Layout version 3; version 2 keyed by "FastPropertyName"
// records holding the "name" text.
//
// Threading: main thread (materials own it).
//
//   MiruxPropertySheet saved;
//   saved.AddNewShaderProperties(*shaderDefaults);   // never overwrites
//   saved.AssignDefinedPropertiesTo(built);
#pragma once

#include <map>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Object;
class ShaderPropertySheet;

struct MiruxTexEnv
{
    MIRUX_DECLARE_SERIALIZE(MiruxTexEnv)
    float m_Scale[2] = { 1.0f, 1.0f };
    float m_Offset[2] = { 0.0f, 0.0f };
    // A texture object; the texture classes resolve it.
    PPtr<Object> m_Texture;
};

class MiruxPropertySheet
{
public:
    MIRUX_DECLARE_SERIALIZE(MiruxPropertySheet)
    enum { kVersion = 3 };

    typedef std::map<FastPropertyName, MiruxTexEnv> TexEnvMap;
    typedef std::map<FastPropertyName, float> FloatMap;
    typedef std::map<FastPropertyName, ColorRGBAf> ColorMap;

    // Adds the defaults of what the saved sheet lacks; true when any.
    bool AddNewShaderProperties(const ShaderPropertySheet& defaults);
    // Saved values of the names the sheet declares; the others are kept.
    void AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const;
    void AddMissingPropertiesFrom(const MiruxPropertySheet& other);

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};
