/*
 * Looks up installed faces through fontconfig. FindSystemFont first lists only the faces whose
 * family equals the requested name, then lets fontconfig pick the best of those for the asked
 * weight and slant. DescribeFontDescriptor turns the chosen pattern into a SystemFont record,
 * using CopyFontStringAttribute for string elements and AbsoluteFontPath for the file. The first
 * lookup registers fontconfig's teardown to run at exit. Fallback names are copied from the device
 * settings' null-terminated list, and nothing is kept between calls.
 */
#include "Platform/Fonts/SystemFont.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>

#include "Platform/Device/DeviceSettings.h"

namespace
{
// fontconfig keeps its configuration and caches until FcFini; they are
// handed back at exit so that a leak check sees a clean process.
void ReleaseFontconfigAtExit()
{
    // call_once keeps the atexit registration to a single one, however many lookups run and from
    // whichever threads.
    static std::once_flag registered;
    std::call_once(registered, [] { atexit(&FcFini); });
}

// An absolute path, or empty when a relative one cannot be resolved.
core::string AbsoluteFontPath(const char* file)
{
    if (file == nullptr || file[0] == '\0')
        return core::string();
    // A path fontconfig already reports as absolute is returned as it is, without touching the
    // filesystem.
    if (file[0] == '/')
        return core::string(file);
    // With a null buffer realpath allocates the result with malloc, hence the free below; it
    // fails, giving empty, when the file cannot be reached.
    char* resolved = realpath(file, nullptr);
    if (resolved == nullptr)
        return core::string();
    core::string path(resolved);
    free(resolved);
    return path;
}
}

core::string CopyFontStringAttribute(const FcPattern* descriptor, const char* attribute)
{
    FcChar8* value = nullptr;
    // Only an element present at index 0 with a string type matches; an integer element such as
    // FC_WEIGHT is a type mismatch and so gives empty.
    if (descriptor == nullptr || attribute == nullptr
        || FcPatternGetString(descriptor, attribute, 0, &value) != FcResultMatch || value == nullptr)
        return core::string();
    // The value points into the pattern's own storage, so it is copied before the caller destroys
    // the pattern.
    return core::string(reinterpret_cast<const char*>(value));
}

SystemFont DescribeFontDescriptor(const FcPattern* descriptor)
{
    SystemFont font;
    if (descriptor == nullptr)
        return font;

    FcChar8* file = nullptr;
    // A pattern without a file element leaves filePath empty.
    if (FcPatternGetString(descriptor, FC_FILE, 0, &file) == FcResultMatch)
        font.filePath = AbsoluteFontPath(reinterpret_cast<const char*>(file));

    font.family = CopyFontStringAttribute(descriptor, FC_FAMILY);
    // The PostScript name is what other platforms call the font name; some
    // faces carry only a full name.
    font.name = CopyFontStringAttribute(descriptor, FC_POSTSCRIPT_NAME);
    if (font.name.empty())
        font.name = CopyFontStringAttribute(descriptor, FC_FULLNAME);
    font.style = CopyFontStringAttribute(descriptor, FC_STYLE);

    int weight = 0;
    if (FcPatternGetInteger(descriptor, FC_WEIGHT, 0, &weight) == FcResultMatch)
        font.bold = weight >= FC_WEIGHT_BOLD;
    int slant = 0;
    if (FcPatternGetInteger(descriptor, FC_SLANT, 0, &slant) == FcResultMatch)
        font.italic = slant != FC_SLANT_ROMAN;
    return font;
}

SystemFont FindSystemFont(const core::string& family, bool bold, bool italic)
{
    if (family.empty())
        return SystemFont();
    // Registered before the first fontconfig call, so any lookup that initialises fontconfig also
    // has its teardown set.
    ReleaseFontconfigAtExit();

    FcPattern* request = FcPatternCreate();
    if (request == nullptr)
        return SystemFont();
    // At this point the request holds only the family, so the listing below filters on the family
    // alone.
    FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));

    // Only the family's own faces are candidates; fontconfig's matching would
    // otherwise answer a substitute of another family.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE,
        FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_SPACING, FC_OUTLINE, FC_SCALABLE,
        static_cast<char*>(nullptr));
    // FcFontList gives every face matching the request, each carrying just the listed elements; a
    // null or empty set means the family is not installed and the empty record is returned.
    FcFontSet* faces = objects != nullptr ? FcFontList(nullptr, request, objects) : nullptr;
    if (objects != nullptr)
        FcObjectSetDestroy(objects);

    SystemFont font;
    if (faces != nullptr && faces->nfont > 0)
    {
        // Weight and slant are added only after listing, so they steer the choice among the
        // family's faces instead of filtering them out: a family with only a regular face, asked
        // bold, still answers its regular face.
        FcPatternAddInteger(request, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(request, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // The substitutions fill in the elements fontconfig's matching expects, as its own font
        // matching would.
        FcConfigSubstitute(nullptr, request, FcMatchPattern);
        FcDefaultSubstitute(request);
        FcResult result = FcResultNoMatch;
        // Matching against the listed set alone keeps the answer inside the family.
        FcPattern* match = FcFontSetMatch(nullptr, &faces, 1, request, &result);
        if (match != nullptr)
        {
            font = DescribeFontDescriptor(match);
            // The match is a new pattern owned here; DescribeFontDescriptor has already copied its
            // strings.
            FcPatternDestroy(match);
        }
    }
    if (faces != nullptr)
        FcFontSetDestroy(faces);
    FcPatternDestroy(request);
    return font;
}

std::vector<core::string> GetSystemFallbackFontNames()
{
    std::vector<core::string> names;
    for (const char* const* name = GetFallbackFontNames(); *name != nullptr; ++name)
        names.push_back(core::string(*name));
    return names;
}
