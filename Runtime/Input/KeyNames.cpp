/*
 * Builds the table from key number to name and a name-sorted index over it for the reverse lookup,
 * and keeps the registry of joystick names. Both tables live in one heap block, built on first
 * conversion or by InitializeKeyNameMap and freed by CleanupKeyNameMap. The sorted entries point
 * into that block's names array, so the two are freed together. Runtime initialisation hooks
 * create and destroy the joystick registry, and the joystick entry points answer -1 or nothing
 * while it is absent. Joystick indices are registration positions offset by the platform's
 * joystick count, which is re-read at most once a second.
 */
#include "Runtime/Input/KeyNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// Each pair's first string is one character whose byte is the key number the second string names.
const char* const kKeyNamesSpecial[][2] = {
    {"\x08", "backspace"}, {"\x09", "tab"}, {"\x0c", "clear"}, {"\x0d", "return"},
    {"\x13", "pause"}, {"\x1b", "escape"}, {"\x20", "space"}, {"\x7f", "delete"},
};

// The index is key - 266; the three nulls leave keys 297 to 299 unnamed.
const char* const kKeyNames266To322[] = {
    "[.]", "[/]", "[*]", "[-]", "[+]",
    "enter", "equals", "up", "down", "right", "left", "insert", "home", "end", "page up", "page down",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13", "f14", "f15",
    nullptr, nullptr, nullptr,
    "numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl", "left ctrl",
    "right alt", "left alt", "right cmd", "left cmd", "left super", "right super", "alt gr", "compose",
    "help", "print screen", "sys req", "break", "menu", "power", "euro", "undo",
};
// Guards the index arithmetic in FillKeyNames: a missing or extra entry would shift every later
// name onto the wrong key.
static_assert(sizeof(kKeyNames266To322) / sizeof(kKeyNames266To322[0]) == 323 - 266, "names 266 to 322");

struct KeyNameMapEntry
{
    const core::string* name;
    KeyCode key;
};

struct KeyNameTables
{
    // Indexed by key. Unnamed keys stay empty, so many entries share the empty name.
    core::string names[kKeyCodeCount];
    // Sorted byte-wise by name; of equal names the highest key last.
    dynamic_array<KeyNameMapEntry> byName{kMemResource};
};

KeyNameTables* s_KeyNameTables = nullptr;

void FillKeyNames(core::string* names)
{
    char buffer[100];
    for (const auto& special : kKeyNamesSpecial)
        names[uint8_t(special[0][0])] = special[1];
    for (int key = 33; key <= 122; ++key)
    {
        // 37 and the capitals 65-90 have no name: letters are named in lower case.
        if (key == 37 || (key >= 65 && key <= 90))
            continue;
        // A one-character string: for example, key 97 becomes "a".
        const char character = char(key);
        names[key] = core::string(&character, 1);
    }
    for (int key = 160; key <= 255; ++key)
    {
        // Keys 160 to 255 become "world 0" to "world 95".
        std::snprintf(buffer, sizeof(buffer), "world %d", key - 160);
        names[key] = buffer;
    }
    for (int key = 256; key <= 265; ++key)
    {
        std::snprintf(buffer, sizeof(buffer), "[%d]", key - 256);
        names[key] = buffer;
    }
    for (int key = 266; key <= 322; ++key)
        if (kKeyNames266To322[key - 266] != nullptr)
            names[key] = kKeyNames266To322[key - 266];
    for (int button = 0; button < kKeyCodeMouseButtonCount; ++button)
    {
        std::snprintf(buffer, sizeof(buffer), "mouse %d", button);
        names[kKeyCodeMouse0 + button] = buffer;
    }
    // Joystick 0 is the any-joystick set, so 17 sets of 20 buttons fill keys 330 to 330 + 17 * 20
    // - 1 = 669. The names come from JoystickButtonName, so JoystickButtonKeyCode finds them by
    // the same text.
    for (int joystick = 0; joystick <= kKeyCodeJoystickCount; ++joystick)
        for (int button = 0; button < kKeyCodeJoystickButtonCount; ++button)
            names[kKeyCodeJoystickButton0 + joystick * kKeyCodeJoystickButtonCount + button] = JoystickButtonName(joystick, button);
}

KeyNameTables& GetKeyNameTables()
{
    // A conversion made before InitializeKeyNameMap was called still builds and finds the tables.
    if (s_KeyNameTables == nullptr)
        InitializeKeyNameMap();
    return *s_KeyNameTables;
}

bool KeyNameEntryLess(const KeyNameMapEntry& a, const KeyNameMapEntry& b)
{
    // Byte-wise strcmp order, the same order KeyNameToCode searches by. Ties among the empty names
    // break by key, so the order is fully determined.
    const int order = std::strcmp(a.name->c_str(), b.name->c_str());
    return order != 0 ? order < 0 : a.key < b.key;
}

// The joystick-name registry.
struct RegisteredJoystick
{
    core::string name;
    bool connected;
};

struct JoystickNameRegistry
{
    // Set to -2 so that the first refresh runs: any time since startup is more than one second
    // past it.
    double lastRefresh = -2.0;
    std::vector<core::string> platformNames;
    std::vector<RegisteredJoystick> registered;
};

JoystickNameRegistry* s_JoystickNames = nullptr;

void CreateJoystickNameRegistry(void*)
{
    s_JoystickNames = MIRUX_NEW(JoystickNameRegistry, kMemInput)();
}

void DestroyJoystickNameRegistry(void*)
{
    MIRUX_DELETE(s_JoystickNames, kMemInput);
    s_JoystickNames = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_JoystickNameRegistration(&CreateJoystickNameRegistry, &DestroyJoystickNameRegistry);

void RefreshPlatformJoystickNames(JoystickNameRegistry& registry)
{
    const double now = GetTimeSinceStartup();
    // Platform names are re-read only when more than a second has passed since the last read.
    if (now - registry.lastRefresh <= 1.0)
        return;
    GetJoystickNames(registry.platformNames);
    registry.lastRefresh = now;
}

int JoystickNameIndex(const char* name, bool add)
{
    if (name == nullptr || s_JoystickNames == nullptr)
        return -1;
    JoystickNameRegistry& registry = *s_JoystickNames;
    int position = -1;
    // Linear search by exact name. Entries are only appended, so a name keeps its position.
    for (size_t i = 0; i < registry.registered.size(); ++i)
    {
        if (registry.registered[i].name == name)
        {
            position = int(i);
            break;
        }
    }
    if (position < 0)
    {
        // A lookup-only call stops here, without refreshing the platform names.
        if (!add)
            return -1;
        // A new name starts as connected.
        registry.registered.push_back(RegisteredJoystick{core::string(name, kMemInput), true});
        position = int(registry.registered.size()) - 1;
    }
    RefreshPlatformJoystickNames(registry);
    // Example: with two platform joysticks, the first registered name answers 0 + 2 = 2.
    return position + int(registry.platformNames.size());
}
}

void InitializeKeyNameMap()
{
    // Later calls return here, so the map is built once; CleanupKeyNameMap resets the pointer, so
    // a call after it rebuilds.
    if (s_KeyNameTables != nullptr)
        return;
    s_KeyNameTables = MIRUX_NEW(KeyNameTables, kMemResource)();
    KeyNameTables& tables = *s_KeyNameTables;
    FillKeyNames(tables.names);
    // One entry per key, unnamed keys included. The loop below writes every slot, so an
    // uninitialised resize is enough.
    tables.byName.resize_uninitialized(kKeyCodeCount);
    for (KeyCode key = 0; key < kKeyCodeCount; ++key)
        tables.byName[key] = KeyNameMapEntry{&tables.names[key], key};
    std::sort(tables.byName.begin(), tables.byName.end(), &KeyNameEntryLess);
}

void CleanupKeyNameMap()
{
    MIRUX_DELETE(s_KeyNameTables, kMemResource);
    s_KeyNameTables = nullptr;
}

KeyCode KeyNameToCode(const core::string& name)
{
    // The empty name is the unnamed keys' name; it answers 0 without building or searching the
    // tables.
    if (name.empty())
        return 0;
    const KeyNameTables& tables = GetKeyNameTables();
    const KeyNameMapEntry* end = tables.byName.end();
    const KeyNameMapEntry* found = std::lower_bound(tables.byName.begin(), end, name,
        [](const KeyNameMapEntry& entry, const core::string& query) { return std::strcmp(entry.name->c_str(), query.c_str()) < 0; });
    // lower_bound gives the first entry not less than name, and only an exact byte match counts.
    // For example, "left ctrl " with a trailing space lands after "left ctrl" and answers 0.
    if (found == end || *found->name != name)
        return 0;
    return found->key;
}

core::string KeyCodeToName(KeyCode key)
{
    // Keys outside 0 to 669 answer empty, the same as an unnamed key, and are never used as an
    // index.
    if (key < 0 || key >= kKeyCodeCount)
        return core::string();
    return GetKeyNameTables().names[key];
}

core::string JoystickButtonName(int joystick, int button)
{
    char buffer[100];
    // Joystick 0 is named without a number: (0, 3) gives "joystick button 3", which is key 333.
    if (joystick != 0)
        std::snprintf(buffer, sizeof(buffer), "joystick %d button %d", joystick, button);
    else
        std::snprintf(buffer, sizeof(buffer), "joystick button %d", button);
    return core::string(buffer);
}

KeyCode JoystickButtonKeyCode(int joystick, int button)
{
    // Goes through the name table, so (17, 0) or (1, 20) give 0 rather than a number past the
    // table.
    return KeyNameToCode(JoystickButtonName(joystick, button));
}

int RegisterJoystickName(const char* name)
{
    return JoystickNameIndex(name, true);
}

int FindJoystickName(const char* name)
{
    return JoystickNameIndex(name, false);
}

void SetJoystickNameConnected(const char* name, bool connected)
{
    if (name == nullptr || s_JoystickNames == nullptr)
        return;
    // Updates every entry with this name; JoystickNameIndex never adds a name twice, so at most
    // one matches.
    for (RegisteredJoystick& joystick : s_JoystickNames->registered)
        if (joystick.name == name)
            joystick.connected = connected;
}

void GetRegisteredJoystickNames(std::vector<core::string>& names)
{
    names.clear();
    if (s_JoystickNames == nullptr)
        return;
    for (const RegisteredJoystick& joystick : s_JoystickNames->registered)
        names.push_back(joystick.connected ? joystick.name : core::string());
}

void GetPlatformJoystickNames(std::vector<core::string>& names)
{
    names.clear();
    if (s_JoystickNames == nullptr)
        return;
    for (const core::string& name : s_JoystickNames->platformNames)
        names.push_back(name);
}
