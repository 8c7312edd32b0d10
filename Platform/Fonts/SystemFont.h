// System fonts: the installed face that best fits a family name and a
// bold/italic request, for dynamic fonts whose family the game's data lacks,
// and the device's fallback font names for text in the user's language.
//
// Faces come from fontconfig's current configuration (its cached font list).
// The family must be installed: fontconfig's substitutes for a missing family
// are not answered, the caller falls back to its own fonts instead. Bold and
// italic are preferences: the face found reports its own weight and slant.
//
// Threading: any thread (fontconfig guards its configuration); nothing here
// keeps state.
//
//   SystemFont font = FindSystemFont("Liberation Sans", true, false);
//   if (!font.filePath.empty()) LoadFace(font.filePath.c_str());
#pragma once

#include <vector>

#include "Runtime/Containers/CoreString.h"

typedef struct _FcPattern FcPattern;

// All strings empty and both flags false: no face was found.
struct SystemFont
{
    core::string name;
    core::string family;
    core::string style;
    // The whole absolute path of the face's file; empty when it has none.
    core::string filePath;
    bool bold = false;
    bool italic = false;
};

SystemFont FindSystemFont(const core::string& family, bool bold, bool italic);

// The record of one face pattern. A pattern without weight or slant reads
// as neither bold nor italic.
SystemFont DescribeFontDescriptor(const FcPattern* descriptor);

// The first string value of a pattern element (FC_FAMILY, FC_STYLE, ...) as
// UTF-8; empty when the pattern has none.
core::string CopyFontStringAttribute(const FcPattern* descriptor, const char* attribute);

// The device's fallback font names for the preferred language, in order.
std::vector<core::string> GetSystemFallbackFontNames();
