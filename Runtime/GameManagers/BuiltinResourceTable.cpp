/*
 * Builds the lookup table of the built-in resources from a fixed list of rows: registration
 * resolves each row's class name through a type registry and asks the installed persistent manager
 * for an instance identifier for the pair of default resources path and local identifier. The
 * entries are then sorted with BuiltinResourceEntryLess, and FindEntry searches them with a binary
 * search using the same ordering, so lookups are only valid on a sorted table. Registration must
 * come after the persistent manager is installed to get nonzero identifiers, and Clear resets the
 * table so a later registration fills it again.
 */
#include "Runtime/GameManagers/BuiltinResourceTable.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
// One row of the fixed list; the class is stored by name and only resolved when the table is
// registered.
struct BuiltinResourceRow
{
    int64_t localIdentifier;
    const char* name;
    const char* className;
};

// In registration order. The names are the file's own, spelling included.
const BuiltinResourceRow kBuiltinResourceRows[] = {
    {17, "Internal-ErrorShader.shader", "Shader"},
    {68, "Internal-Clear.shader", "Shader"},
    {69, "Internal-Colored.shader", "Shader"},
    {10001, "Soft.psd", "Texture2D"},
    {10100, "Arial.ttf", "Material"},
    {10101, "Font.shader", "Shader"},
    {10102, "Arial.ttf", "Font"},
    {10103, "Arial.ttf", "Texture2D"},
    {10202, "Cube.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    {10210, "Quad.fbx", "Mesh"},
    {10211, "icosphere.fbx", "Mesh"},
    {10212, "icosahedron.fbx", "Mesh"},
    {10213, "pyramid.fbx", "Mesh"},
    {10200, "Sphere.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {10403, "MiruxSplash-cube.png", "Texture2D"},
    {10404, "MiruxSplash-cube.png", "Sprite"},
    {11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {11981, "VisualContainerAsset", "MonoScript"},
    {11982, "IMGUIContainerAsset", "MonoScript"},
    {11983, "ButtonAsset", "MonoScript"},
    {11984, "ImageAsset", "MonoScript"},
    {11985, "LabelAsset", "MonoScript"},
    {11986, "PanelAsset", "MonoScript"},
    {11987, "RepeatButtonAsset", "MonoScript"},
    {11988, "ScrollerAsset", "MonoScript"},
    {11989, "ScrollerButtonAsset", "MonoScript"},
    {11990, "ScrollViewAsset", "MonoScript"},
    {11991, "SliderAsset", "MonoScript"},
    {11992, "TextFieldAsset", "MonoScript"},
    {11993, "ToggleAsset", "MonoScript"},
    {11996, "VisualTreeAsset", "MonoScript"},
    {11997, "StyleSheet", "MonoScript"},
    {11998, "DeveloperConsole", "MonoScript"},
    {12001, "GUISkin", "MonoScript"},
    {15000, "VR/MiruxSplash-HolographicTrackingLoss.png", "Texture2D"},
    {13312, "Tile", "MonoScript"},
    {13313, "TileBase", "MonoScript"},
    {17000, "internalskinning.compute", "ComputeShader"},
};
}

bool BuiltinResourceEntryLess(const BuiltinResourceEntry& a, const BuiltinResourceEntry& b)
{
    // Names compare byte by byte, so upper case sorts before lower case, e.g.
    // "GameSkin/GameSkin.guiskin" before "GameSkin/box.png".
    const int order = std::strcmp(a.name, b.name);
    if (order != 0)
        return order < 0;
    // Covers both remaining null cases: two entries without a class are equal, and an entry with a
    // class is never less than one without.
    if (b.type == nullptr)
        return false;
    if (a.type == nullptr)
        return true;
    // For equal names the class numbers decide: the "Arial.ttf" rows sort as Material 21,
    // Texture2D 28, Font 128.
    return a.type->GetPersistentTypeID() < b.type->GetPersistentTypeID();
}

const char* GetDefaultResourcesPath()
{
    return "Library/mirux default resources";
}

// The path and the entry array share the given memory label; the table starts empty and
// unregistered.
BuiltinResourceTable::BuiltinResourceTable(MemLabelIdentifier label)
    : m_ResourceFilePath(label)
    , m_Entries(label)
    , m_Registered(false)
{
}

void BuiltinResourceTable::RegisterBuiltinResources()
{
    // Resolves the class names in the process-wide type registry.
    RegisterBuiltinResources(TypeRegistry::Get());
}

void BuiltinResourceTable::RegisterBuiltinResources(const TypeRegistry& registry)
{
    // A second registration would hand out every entry twice.
    if (m_Registered)
        return;
    // The path is set first because the identifier request below pairs it with each row's local
    // identifier.
    m_ResourceFilePath = GetDefaultResourcesPath();
    m_Registered = true;

    // With no persistent manager installed, every entry keeps the instance identifier 0.
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    // The element count of the fixed list, 74 rows.
    const size_t rowCount = sizeof(kBuiltinResourceRows) / sizeof(kBuiltinResourceRows[0]);
    m_Entries.reserve(rowCount);
    for (size_t i = 0; i < rowCount; ++i)
    {
        const BuiltinResourceRow& row = kBuiltinResourceRows[i];
        BuiltinResourceEntry entry;
        entry.name = row.name;
        // A class that is not in the registry yields null; the row is still added.
        entry.type = registry.FindTypeByName(row.className);
        entry.localIdentifier = row.localIdentifier;
        entry.instanceID = persistentManager != nullptr
            ? persistentManager->GetInstanceIDFromPathAndLocalID(m_ResourceFilePath, row.localIdentifier)
            : 0;
        m_Entries.push_back(entry);
    }
    // Sorting makes the table searchable by FindEntry. The stable sort keeps the row order for
    // entries that compare equal, such as the three "Arial.ttf" rows when none of their classes
    // resolved.
    std::stable_sort(m_Entries.begin(), m_Entries.end(), &BuiltinResourceEntryLess);
}

const BuiltinResourceEntry* BuiltinResourceTable::FindEntry(const char* name, const Type* type) const
{
    // A null name returns before strcmp could be reached.
    if (name == nullptr)
        return nullptr;
    // Only the name and class take part in the comparison; the identifiers in the key are unused.
    const BuiltinResourceEntry key = {name, type, 0, 0};
    const BuiltinResourceEntry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, &BuiltinResourceEntryLess);
    // lower_bound returns the first entry not less than the key, so the key matches only if that
    // entry is also not greater. For "arial.ttf", the entry found sorts after the key because of
    // the lower-case letter, so the lookup returns null.
    if (found == m_Entries.end() || BuiltinResourceEntryLess(key, *found))
        return nullptr;
    return found;
}

void BuiltinResourceTable::Clear()
{
    // Clearing the flag lets a later registration fill the table again.
    m_Entries.clear();
    m_Registered = false;
}
