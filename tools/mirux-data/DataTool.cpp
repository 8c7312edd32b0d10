// Sections:
//   Messages and small helpers
//   Reading a description
//   Building: engine objects, references, bytes, the file
//   Dumping
//   Commands
#include "DataTool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "DataToolReferenceMap.h"
#include "DataToolScripting.h"
#include "DataToolShaderPrograms.h"
#include "FieldValue.h"
#include "ToneResource.h"
#include "FieldValueJson.h"
#include "JsonText.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/Guid.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"

// ---------------------------------------------------------------------------
// Messages and small helpers

namespace
{
// The format version used when the description gives none; the version checks in
// DescriptionReader::Read run against it.
const uint32_t kDefaultFormatVersion = 17;
// Objects start on multiples of this in the file, so that the engine's
// 4-byte alignment inside an object counts the same from the file's start.
const uint64_t kObjectAlignment = 8;
// rapidjson counts in 32 bits.
const uint64_t kMaxDescriptionSize = 0x7FFFFFFFu;
// Object starts and sizes are stored in 32 bits, so AssembleFile refuses to place bytes past this
// and DumpSerializedData refuses larger input.
const uint64_t kMaxSerializedFileSize = 0xFFFFFFFFu;
// Index in this string equals the digit's value, which ParseGuidText uses through pointer
// subtraction.
const char kGuidDigits[] = "0123456789abcdef";

// Texts from files and descriptions never bring control characters to the terminal.
std::string Printable(const char* text, size_t size)
{
    std::string out(text, size);
    for (char& c : out)
    {
        // Bytes below 0x20 (newline and tab included) and DEL become '?'; bytes from 0x80 up pass
        // through, so UTF-8 text stays intact.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return out;
}

std::string Printable(const std::string& text)
{
    return Printable(text.data(), text.size());
}

std::string Quoted(const std::string& text)
{
    // Wraps the printable form in double quotes, which keeps empty or space-padded names visible
    // in messages.
    return "\"" + Printable(text) + "\"";
}

// The inverse of GUIDToString: each word as 8 hex digits, low nibble first.
bool ParseGuidText(const char* text, size_t size, MiruxGUID& guid)
{
    // Only exactly 32 characters are accepted, eight per 32-bit word.
    if (size != 32)
        return false;
    for (int word = 0; word < 4; word++)
    {
        uint32_t value = 0;
        // Digits are taken from the eighth of each group back to the first, so the first character
        // ends up as the lowest nibble: "1" followed by 31 zeros gives word 0 = 1.
        for (int digit = 7; digit >= 0; digit--)
        {
            char c = text[word * 8 + digit];
            // Upper-case hex digits are folded to lower case and accepted.
            if (c >= 'A' && c <= 'F')
                c = char(c - 'A' + 'a');
            // strchr would match a NUL against the table's terminator, so NUL is refused before
            // the search.
            const char* found = c != '\0' ? std::strchr(kGuidDigits, c) : nullptr;
            if (found == nullptr)
                return false;
            // The offset of the match in kGuidDigits is the digit's value, 0 to 15.
            value = (value << 4) | uint32_t(found - kGuidDigits);
        }
        guid.data[word] = value;
    }
    return true;
}

std::string GuidText(const MiruxGUID& guid)
{
    // Converts the engine's string type into std::string for the JSON writer.
    const core::string text = GUIDToString(guid);
    return std::string(text.c_str(), text.size());
}

std::string HashText(const Hash128& hash)
{
    const core::string text = Hash128ToString(hash);
    return std::string(text.c_str(), text.size());
}

// "line L, column C" of a byte offset into a text.
std::string TextPosition(const char* text, size_t size, size_t offset)
{
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < size; i++)
    {
        if (text[i] == '\n')
        {
            line++;
            column = 1;
        }
        else
            column++;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The class a reference type names: "PPtr<Transform>" gives Transform; null
// when the name is not a registered class.
const Type* ReferencedClass(const char* referenceType)
{
    const size_t length = std::strlen(referenceType);
    // Six characters is the shortest form that has both "PPtr<" and '>'. "PPtr<Transform>" has
    // length 15, so the name is the 9 characters between them.
    if (length < 6 || std::strncmp(referenceType, "PPtr<", 5) != 0 || referenceType[length - 1] != '>')
        return nullptr;
    const std::string name(referenceType + 5, length - 6);
    return TypeRegistry::Get().FindTypeByName(name.c_str());
}

// A class the tool can make an object of, or null.
bool IsProducible(const Type* type)
{
    // A class needs a factory, must not be abstract, needs a non-negative persistent number for
    // the file's class records, and must derive from Object for Object::Produce to build it.
    return type != nullptr && type->factory != nullptr && !type->IsAbstract() && type->GetPersistentTypeID() >= 0
        && type->IsDerivedFrom(TypeOf<Object>());
}

// The member's name both in descriptions and in dumps.
const char* const kBakedMTRenderingMember = "mobileMTRenderingBaked";

// PlayerSettings' baked multithreaded-rendering flag has no tree node: the
// stream reader takes it from the byte after "m_MTRendering", which the
// class's writer leaves as alignment, so the tool sets that byte itself.
// Finds that byte of the little-endian object stored in [start, end) of the
// buffer; false with the reason when the tree or the bytes have no such
// padding byte.
bool FindBakedMTRenderingByte(const TypeTreeIterator& root, const uint8_t* buffer, uint64_t start, uint64_t end,
    uint64_t& offset, std::string& error)
{
    // Walks only the root's direct children in stored order, parsing each child to find where the
    // next one starts. Bytes are read without swapping, so this handles little-endian objects
    // only; both callers keep it to those.
    uint64_t position = start;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
    {
        FieldValue value;
        uint64_t next = position;
        if (!ReadFieldValue(child, buffer, position, end, false, value, next, error))
            return false;
        if (std::strcmp(child.Name(), "m_MTRendering") == 0 && std::strcmp(child.Type(), "bool") == 0)
        {
            // The bool takes one byte, so at least two bytes are needed before the next field for
            // a padding byte to exist: a flag at 40 with the next field at 44 gives offset 41.
            if (next < position + 2)
            {
                error = "\"m_MTRendering\" is not followed by its alignment";
                return false;
            }
            offset = position + 1;
            return true;
        }
        position = next;
    }
    error = "no \"m_MTRendering\" field";
    return false;
}

// ---------------------------------------------------------------------------
// Reading a description

struct DescriptionExternal
{
    // A GUID that is never given stays all zeros.
    MiruxGUID guid = {{0, 0, 0, 0}};
    int32_t type = 0;
    std::string path;
};

struct DescriptionObject
{
    // Objects in the file are keyed by this identifier. Read keeps only one object per value and
    // sorts by it.
    int64_t localID = 0;
    // Looked up in the registry by the "class" name, and always producible for a kept object.
    const Type* type = nullptr;
    // Points into the parsed rapidjson document, which has to outlive the build; null when the
    // description has no "fields".
    const rapidjson::Value* fields = nullptr;
    // Text such as "object 5 (Transform)" that begins each message about this object.
    std::string label;
    // PlayerSettings only: the byte the stream reader takes as its baked
    // multithreaded-rendering flag is written as 1.
    bool mobileMTRenderingBaked = false;
    // Fields the object's stored tree names otherwise (current name, stored
    // name): data saved before a rename. Its "fields" use the stored names.
    std::vector<std::pair<std::string, std::string> > storedNames;
    // Shader only: compiled programs per platform (DataToolShaderPrograms.h).
    const rapidjson::Value* programs = nullptr;
};

struct Description
{
    // The defaults a description without header members gets.
    uint32_t formatVersion = kDefaultFormatVersion;
    uint8_t byteOrder = kSerializedFileLittleEndian;
    bool typeTrees = true;
    std::string engineVersion = kSerializedFileEngineVersion;
    int32_t targetPlatform = int32_t(kSerializedFileTargetPlatform);
    std::vector<DescriptionExternal> externals;
    // In ascending order of local identifier once read.
    std::vector<DescriptionObject> objects;
};

class DescriptionReader
{
public:
    // Errors are appended to the caller's `messages`, and reading goes on past each one so that a
    // single run reports all of them.
    explicit DescriptionReader(DataToolMessages& messages) : m_Messages(messages) {}

    bool Read(const rapidjson::Value& root, Description& description)
    {
        // A non-object root is the only early return; BuildSerializedData then stops through its
        // own IsObject check.
        if (!root.IsObject())
            return Error(std::string("a description is a JSON object, not ") + JsonKindName(root));
        for (rapidjson::Value::ConstMemberIterator member = root.MemberBegin(); member != root.MemberEnd(); ++member)
        {
            const std::string name(member->name.GetString(), member->name.GetStringLength());
            const rapidjson::Value& value = member->value;
            if (name == "formatVersion")
                ReadFormatVersion(value, description);
            else if (name == "byteOrder")
                ReadByteOrder(value, description);
            else if (name == "typeTrees")
            {
                if (value.IsBool())
                    description.typeTrees = value.GetBool();
                else
                    Error(std::string("\"typeTrees\" is true or false, not ") + JsonKindName(value));
            }
            else if (name == "engineVersion")
            {
                if (value.IsString())
                    description.engineVersion.assign(value.GetString(), value.GetStringLength());
                else
                    Error(std::string("\"engineVersion\" is a string, not ") + JsonKindName(value));
            }
            else if (name == "targetPlatform")
            {
                // IsInt holds only for values that fit in a signed 32-bit integer.
                if (value.IsInt())
                    description.targetPlatform = value.GetInt();
                else
                    Error("\"targetPlatform\" is a 32-bit integer");
            }
            else if (name == "externals")
                ReadExternals(value, description);
            else if (name == "objects")
                ReadObjects(value, description);
            // What a dump adds besides the description.
            else if (name != "header" && name != "types" && name != "scriptTypes")
                Error("unknown member " + Quoted(name) + " in the description");
        }
        const std::string version = "format version " + std::to_string(description.formatVersion);
        // Versions below 13 always carry type trees, so asking for none there is an error.
        if (description.formatVersion < 13 && !description.typeTrees)
            Error(version + " always carries type trees");
        for (const DescriptionObject& object : description.objects)
        {
            // Renamed fields live only in stored trees, so storedNames needs trees wherever the
            // version lets trees be left out.
            if (!object.storedNames.empty() && !description.typeTrees && description.formatVersion >= 13)
                Error(object.label + ": \"storedNames\" needs type trees, the only place stored names are kept");
        }
        // The object table of older versions has narrower fields; what does
        // not fit is refused rather than cut.
        for (const DescriptionObject& object : description.objects)
        {
            // For example, local identifier 5000000000 is refused under format version 13.
            if (description.formatVersion < 14 && (object.localID < INT32_MIN || object.localID > INT32_MAX))
                Error(object.label + ": " + version + " stores local identifiers in 32 bits");
            // `type` is never null here, because ReadObjects keeps only objects whose class it
            // found.
            const int32_t classID = object.type->GetPersistentTypeID();
            if (description.formatVersion <= 15 && (classID < INT16_MIN || classID > INT16_MAX))
                Error(object.label + ": " + version + " stores class numbers in 16 bits");
        }
        // Stable sorting keeps objects with equal identifiers in list order, so the unique pass
        // below keeps the first one listed.
        std::stable_sort(description.objects.begin(), description.objects.end(),
            [](const DescriptionObject& a, const DescriptionObject& b) { return a.localID < b.localID; });
        // Only the first of a repeated identifier is kept, so that no two
        // objects are made under one instance identifier.
        std::vector<DescriptionObject>::iterator kept = std::unique(description.objects.begin(), description.objects.end(),
            [this](const DescriptionObject& a, const DescriptionObject& b)
            {
                if (a.localID != b.localID)
                    return false;
                Error("two objects have local identifier " + std::to_string(a.localID));
                return true;
            });
        description.objects.erase(kept, description.objects.end());
        // Fails when any error is recorded, including errors that were already in `messages`
        // before Read was called.
        return m_Messages.errors.empty();
    }

private:
    bool Error(const std::string& message)
    {
        // Always returns false, so callers can write `return Error(...)` or `valid = Error(...)`.
        m_Messages.errors.push_back(message);
        return false;
    }

    void ReadFormatVersion(const rapidjson::Value& value, Description& description)
    {
        // Accepts 0 and every version from 2 up to kSerializedFileNewestVersion; a refused value
        // leaves the default in place.
        if (!value.IsUint() || value.GetUint() == 1 || value.GetUint() > kSerializedFileNewestVersion)
        {
            Error("\"formatVersion\" is 0 or 2 to 17");
            return;
        }
        description.formatVersion = value.GetUint();
    }

    void ReadByteOrder(const rapidjson::Value& value, Description& description)
    {
        // Only the exact strings "little" and "big" are accepted.
        if (value.IsString() && std::strcmp(value.GetString(), "little") == 0)
            description.byteOrder = kSerializedFileLittleEndian;
        else if (value.IsString() && std::strcmp(value.GetString(), "big") == 0)
            description.byteOrder = kSerializedFileBigEndian;
        else
            Error("\"byteOrder\" is \"little\" or \"big\"");
    }

    void ReadExternals(const rapidjson::Value& value, Description& description)
    {
        if (!value.IsArray())
        {
            Error(std::string("\"externals\" is an array, not ") + JsonKindName(value));
            return;
        }
        for (rapidjson::SizeType i = 0; i < value.Size(); i++)
        {
            // Labels count from 1 in list order.
            const std::string label = "external " + std::to_string(i + 1);
            const rapidjson::Value& entry = value[i];
            if (!entry.IsObject())
            {
                Error(label + ": expected an object, found " + JsonKindName(entry));
                continue;
            }
            DescriptionExternal external;
            bool hasPath = false;
            for (rapidjson::Value::ConstMemberIterator member = entry.MemberBegin(); member != entry.MemberEnd(); ++member)
            {
                const std::string name(member->name.GetString(), member->name.GetStringLength());
                const rapidjson::Value& field = member->value;
                if (name == "path" && field.IsString())
                {
                    external.path.assign(field.GetString(), field.GetStringLength());
                    hasPath = true;
                }
                else if (name == "guid" && field.IsString() && ParseGuidText(field.GetString(), field.GetStringLength(), external.guid))
                    continue;
                else if (name == "type" && field.IsInt())
                    external.type = field.GetInt();
                else if (name == "path" || name == "guid" || name == "type")
                    Error(label + ": " + Quoted(name) + (name == "path" ? " is a string" : name == "guid" ? " is 32 hex digits" : " is a 32-bit integer"));
                else
                    Error(label + ": unknown member " + Quoted(name));
            }
            if (!hasPath)
                Error(label + ": needs a \"path\"");
            // The entry is kept even after a member was refused; the run still fails through the
            // recorded error.
            description.externals.push_back(external);
        }
    }

    void ReadObjects(const rapidjson::Value& value, Description& description)
    {
        if (!value.IsArray())
        {
            Error(std::string("\"objects\" is an array, not ") + JsonKindName(value));
            return;
        }
        for (rapidjson::SizeType i = 0; i < value.Size(); i++)
        {
            const rapidjson::Value& entry = value[i];
            std::string label = "object " + std::to_string(i + 1) + " of the list";
            if (!entry.IsObject())
            {
                Error(label + ": expected an object, found " + JsonKindName(entry));
                continue;
            }
            DescriptionObject object;
            // "local" is required first because the remaining messages are labelled by it.
            rapidjson::Value::ConstMemberIterator local = entry.FindMember("local");
            if (local == entry.MemberEnd() || !local->value.IsInt64())
            {
                Error(label + ": needs \"local\", a 64-bit integer");
                continue;
            }
            object.localID = local->value.GetInt64();
            // From here on, messages name the object by its identifier, not by its place in the
            // list.
            label = "object " + std::to_string(object.localID);
            rapidjson::Value::ConstMemberIterator name = entry.FindMember("class");
            if (name == entry.MemberEnd() || !name->value.IsString())
            {
                Error(label + ": needs \"class\", a class name");
                continue;
            }
            const std::string className(name->value.GetString(), name->value.GetStringLength());
            object.type = TypeRegistry::Get().FindTypeByName(className.c_str());
            // strlen differs from size when the name holds a NUL, which the registry lookup would
            // otherwise cut short and match on a prefix.
            if (object.type == nullptr || std::strlen(className.c_str()) != className.size())
            {
                Error(label + ": unknown class " + Quoted(className));
                continue;
            }
            if (!IsProducible(object.type))
            {
                Error(label + ": class " + Quoted(className) + " cannot be made (abstract or not an object class)");
                continue;
            }
            object.label = label + " (" + className + ")";
            bool valid = true;
            for (rapidjson::Value::ConstMemberIterator member = entry.MemberBegin(); member != entry.MemberEnd(); ++member)
            {
                const std::string memberName(member->name.GetString(), member->name.GetStringLength());
                if (memberName == "fields")
                {
                    // `fields` is kept even when it is not an object, but `valid` turns false, so
                    // the object is dropped.
                    if (!member->value.IsObject())
                        valid = Error(object.label + ": \"fields\" is an object, not " + JsonKindName(member->value));
                    object.fields = &member->value;
                }
                else if (memberName == kBakedMTRenderingMember)
                {
                    if (object.type != TypeOf<PlayerSettings>())
                        valid = Error(object.label + ": " + Quoted(memberName) + " is baked into PlayerSettings only");
                    else if (!member->value.IsBool())
                        valid = Error(object.label + ": " + Quoted(memberName) + " is true or false, not " + JsonKindName(member->value));
                    else
                        object.mobileMTRenderingBaked = member->value.GetBool();
                }
                else if (memberName == "storedNames")
                    valid = ReadStoredNames(member->value, object) && valid;
                else if (memberName == "programs")
                {
                    if (object.type != TypeOf<Shader>())
                        valid = Error(object.label + ": \"programs\" belong to a Shader only");
                    else
                        object.programs = &member->value;
                }
                else if (memberName != "class" && memberName != "local")
                    valid = Error(object.label + ": unknown member " + Quoted(memberName));
            }
            // An object with any refused member is dropped, so later steps see only well-formed
            // entries. The recorded errors still make Read fail.
            if (valid)
                description.objects.push_back(object);
        }
    }

    bool ReadStoredNames(const rapidjson::Value& value, DescriptionObject& object)
    {
        if (!value.IsObject())
            return Error(object.label + ": \"storedNames\" is an object of current and stored field names, not " + JsonKindName(value));
        for (rapidjson::Value::ConstMemberIterator name = value.MemberBegin(); name != value.MemberEnd(); ++name)
        {
            const std::string current(name->name.GetString(), name->name.GetStringLength());
            // Checking stops at the first bad pair. Both names must be non-empty text.
            if (!name->value.IsString() || name->value.GetStringLength() == 0 || current.empty())
                return Error(object.label + ": the stored name of " + Quoted(current) + " in \"storedNames\" is a non-empty text");
            const std::string stored(name->value.GetString(), name->value.GetStringLength());
            // Both names are later used through c_str, so an embedded NUL would cut them.
            if (std::strlen(current.c_str()) != current.size() || std::strlen(stored.c_str()) != stored.size())
                return Error(object.label + ": a name in \"storedNames\" holds a NUL character");
            object.storedNames.push_back(std::make_pair(current, stored));
        }
        return true;
    }

    DataToolMessages& m_Messages;
};

// Every node of the tree named by a current name takes its stored name.
void ApplyStoredNames(const DescriptionObject& description, TypeTree& tree)
{
    // Starts at node 1, which skips the root. Every deeper node whose name matches a current name
    // is renamed, at any level, and when several pairs match the first one wins: {"m_Speed":
    // "speed"} renames every "m_Speed" node.
    if (description.storedNames.empty())
        return;
    for (size_t i = 1; i < tree.Nodes().size(); i++)
    {
        const std::string name = TypeTreeIterator(&tree, i).Name();
        for (const std::pair<std::string, std::string>& rename : description.storedNames)
        {
            if (rename.first == name)
            {
                // The stored name is added to the tree's string table, and the node is pointed at
                // it.
                tree.Nodes()[i].m_NameStrOffset = tree.InternString(rename.second.c_str());
                break;
            }
        }
    }
}

// The key of an object's stored names among the type entries.
std::string StoredNamesKey(const DescriptionObject& description)
{
    // Each name is followed by a NUL, so ("ab", "c") and ("a", "bc") give different keys; names
    // never hold a NUL (ReadStoredNames checks this). With no renames the key is empty, so such
    // objects share one type entry.
    std::string key;
    for (const std::pair<std::string, std::string>& rename : description.storedNames)
        key += rename.first + '\0' + rename.second + '\0';
    return key;
}

// ---------------------------------------------------------------------------
// Building: engine objects, references, bytes, the file

// One object of the file being built.
struct BuildObject
{
    // Points into Description::objects, so that vector must not change while the build runs.
    const DescriptionObject* description = nullptr;
    // Made locked under the instance identifier the reference map gives for (0, local identifier).
    Object* object = nullptr;
    TypeTree tree{kMemTypeTree};
    // What the reset object writes: its defaults, with every reference null.
    dynamic_array<uint8_t> defaultBytes{kMemSerialization};
    // The class defaults with the description's "fields" laid over them: what the file should
    // hold.
    FieldValue given;
    // The bytes the file stores for this object, written by the class after reading `given`, then
    // changed for programs, byte order or the baked flag.
    dynamic_array<uint8_t> finalBytes{kMemSerialization};
    // The tree, defaults and given fields are made (a script asset's early).
    bool prepared = false;
    // A script component's script asset in this file; 0 for none.
    int64_t scriptLocalID = 0;
};

// The engine objects a build makes, and their removal however the build ends.
// Answers no object for every reference.
class DataToolReferenceCutter : public GenerateIDFunctor
{
public:
    // Returning 0 makes the remapper turn every reference it visits into a null one.
    int32_t GenerateInstanceID(int32_t, TransferMetaFlags) override { return 0; }
};

class BuildObjects : public FieldReferenceCheck
{
public:
    // Also serves as the reference check that FieldValueFromJson calls for each reference it
    // reads, collecting the classes of referenced objects that the file does not hold.
    BuildObjects(const Description& description, DataToolReferenceMap& references)
        : m_Description(description), m_References(references)
    {
    }

    ~BuildObjects()
    {
        // References between the objects are cut first, so no destructor
        // follows a link to an object already gone. The remapping pass does
        // it without reading data back (a class may refuse its own defaults).
        DataToolReferenceCutter cutter;
        for (std::unique_ptr<BuildObject>& entry : m_Objects)
        {
            if (entry->object == nullptr)
                continue;
            // A PPtrRemapper visits only references, so no other fields are read back.
            PPtrRemapper remapper(kNoTransferInstructionFlags, true);
            remapper.SetFunctor(&cutter);
            entry->object->VirtualTransfer(remapper);
        }
        // Destruction starts only after every link has been cut, in creation order, followed by
        // the substitute objects made in CreateStandIns.
        for (std::unique_ptr<BuildObject>& entry : m_Objects)
            DestroySingleObject(entry->object);
        for (Object* standIn : m_StandIns)
            DestroySingleObject(standIn);
    }

    // Not copyable, since the destructor destroys the engine objects it holds.
    BuildObjects(const BuildObjects&) = delete;
    BuildObjects& operator=(const BuildObjects&) = delete;

    // Kept in the order of Create calls, which is ascending local identifier.
    std::vector<std::unique_ptr<BuildObject> >& Objects() { return m_Objects; }

    bool Create(const DescriptionObject& description, std::string& error)
    {
        std::unique_ptr<BuildObject> entry(new BuildObject());
        entry->description = &description;
        // A zero answer is refused, except for local identifier 0.
        const int32_t instanceID = m_References.GetInstanceID(0, description.localID);
        if (instanceID == 0 && description.localID != 0)
        {
            error = "no instance identifier is left for it";
            return false;
        }
        entry->object = Object::Produce(description.type, description.type, instanceID, kMemBaseObject, kCreateLocked);
        if (entry->object == nullptr)
        {
            error = "the class made no object";
            return false;
        }
        // Reset puts the class defaults in place before any field is read.
        entry->object->Reset();
        m_ByLocalID[description.localID] = entry.get();
        m_Objects.push_back(std::move(entry));
        return true;
    }

    // Every reference a description gives names an external that exists,
    // and an object of this file of the class the field holds. Objects the
    // file does not hold get a stand-in of that class, so the class reading
    // the reference finds an object to point at and writes the pair back.
    bool CheckReference(const char* referenceType, int32_t fileID, int64_t localID, std::string& message) override
    {
        // fileID 0 is this file and 1 to n are the externals. The size_t cast turns a negative
        // number into a huge one, so -1 is refused as well.
        if (size_t(fileID) > m_Description.externals.size())
        {
            message = "file " + std::to_string(fileID) + " is not an external of this description ("
                + std::to_string(m_Description.externals.size()) + " listed)";
            return false;
        }
        // Local identifier 0 is a null reference, and it is valid only with file 0.
        if (localID == 0)
        {
            if (fileID != 0)
            {
                message = "a null reference is {\"file\": 0, \"local\": 0}";
                return false;
            }
            return true;
        }
        // Null when the reference type is not PPtr of a registered class; such references are
        // accepted without a type check.
        const Type* wanted = ReferencedClass(referenceType);
        // A local object that exists must be of the referenced class or one derived from it. A
        // missing local object falls through and gets a substitute like an external one.
        if (fileID == 0)
        {
            std::map<int64_t, BuildObject*>::const_iterator found = m_ByLocalID.find(localID);
            if (found != m_ByLocalID.end())
            {
                const Type* held = found->second->object->GetType();
                if (wanted != nullptr && !held->IsDerivedFrom(wanted))
                {
                    message = "object " + std::to_string(localID) + " is a " + held->GetName() + ", which " + Printable(referenceType, std::strlen(referenceType))
                        + " cannot hold";
                    return false;
                }
                return true;
            }
        }
        if (wanted == nullptr)
            return true;
        // Each (file, local) pair keeps the most derived class it is referred to as: Component and
        // then Transform keeps Transform, while Transform and then Camera is an error.
        const std::pair<int32_t, int64_t> key(fileID, localID);
        std::map<std::pair<int32_t, int64_t>, const Type*>::iterator known = m_StandInTypes.find(key);
        if (known == m_StandInTypes.end())
            m_StandInTypes[key] = wanted;
        else if (wanted->IsDerivedFrom(known->second))
            known->second = wanted;
        else if (!known->second->IsDerivedFrom(wanted))
        {
            message = "{\"file\": " + std::to_string(fileID) + ", \"local\": " + std::to_string(localID) + "} is referred to as both "
                + known->second->GetName() + " and " + wanted->GetName();
            return false;
        }
        return true;
    }

    // Must run after every reference has been checked, since that check fills the class table this
    // walks.
    bool CreateStandIns(std::string& error)
    {
        for (const std::pair<const std::pair<int32_t, int64_t>, const Type*>& entry : m_StandInTypes)
        {
            const Type* type = entry.second;
            // An abstract or unmakeable class is replaced by the first producible class the
            // registry lists as derived from it. If there is none, no object is made for that
            // pair.
            if (!IsProducible(type))
            {
                dynamic_array<const Type*> derived(kMemTempAlloc);
                TypeRegistry::Get().FindAllDerivedTypes(type, derived, 1);
                type = nullptr;
                for (const Type* candidate : derived)
                {
                    if (IsProducible(candidate))
                    {
                        type = candidate;
                        break;
                    }
                }
            }
            if (type == nullptr)
                continue;
            // Uses the same instance identifier the reference map hands out for this pair, so the
            // class reading a reference finds this object.
            const int32_t instanceID = m_References.GetInstanceID(entry.first.first, entry.first.second);
            Object* standIn = instanceID != 0 ? Object::Produce(type, type, instanceID, kMemBaseObject, kCreateLocked) : nullptr;
            if (standIn == nullptr)
            {
                error = std::string("no object of class ") + type->GetName() + " could be made to stand for a referenced object";
                return false;
            }
            standIn->Reset();
            m_StandIns.push_back(standIn);
        }
        return true;
    }

private:
    const Description& m_Description;
    DataToolReferenceMap& m_References;
    std::vector<std::unique_ptr<BuildObject> > m_Objects;
    std::map<int64_t, BuildObject*> m_ByLocalID;
    std::map<std::pair<int32_t, int64_t>, const Type*> m_StandInTypes;
    std::vector<Object*> m_StandIns;
};

// The given fields, read by the class through the checked reader against
// its own tree, in file mode.
void ReadGivenFields(BuildObject& entry, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer(kMemSerialization);
    // Copies into the engine's array type that MemoryCacheReader reads from.
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader cacher(buffer);
    SafeTypeTreeReader reader(kReadWriteFromSerializedFile);
    // Reads against the object's own tree from offset 0 to the end, so the bytes must be
    // little-endian and laid out as WriteFieldValue lays them out without swapping.
    reader.BeginReadObject(kReadWriteFromSerializedFile, entry.object->GetMemoryLabel(), entry.tree.Root(), &cacher, 0, buffer.size());
    entry.object->VirtualTransfer(reader);
    reader.EndReadObject();
}

// The object's tree, its class's defaults and the fields given; false (with
// the error) when they do not fit.
bool PrepareGivenFields(BuildObject& entry, BuildObjects& objects, DataToolMessages& messages)
{
    // Set first, so MakeObjectBytes skips the object later even when this fails.
    entry.prepared = true;
    const std::string& label = entry.description->label;
    // For a script component the tree includes its script's fields only if PrepareScripts ran
    // PrepareScriptForLoading beforehand.
    GenerateTypeTree(*entry.object, entry.tree, 0);
    // Renames are applied after generation, so defaults and given fields are laid out under the
    // stored names.
    ApplyStoredNames(*entry.description, entry.tree);
    // Written before any given field is read, so the defaults hold no links to other objects yet.
    WriteObjectToMemory(*entry.object, entry.defaultBytes, kReadWriteFromSerializedFile);
    FieldValue defaults;
    uint64_t next = 0;
    std::string error;
    // Parsing the defaults with the object's own tree checks that the class writes what its tree
    // describes.
    if (!ReadFieldValue(entry.tree.Root(), entry.defaultBytes.data(), 0, entry.defaultBytes.size(), false, defaults, next, error))
    {
        messages.errors.push_back(label + ": its class writes bytes its own type tree does not describe (" + error + ")");
        return false;
    }
    // Without "fields" the object keeps its class's defaults, also for a
    // class that serializes nothing (whose tree is one childless root).
    if (entry.description->fields == nullptr)
    {
        entry.given = defaults;
        return true;
    }
    // The JSON is laid over the defaults, and every reference in it goes through `objects` as the
    // reference check.
    if (!FieldValueFromJson(entry.tree.Root(), *entry.description->fields, &defaults, &objects, entry.given, error))
    {
        messages.errors.push_back(label + ": " + error);
        return false;
    }
    return true;
}

// The script asset a script component's given "m_Script" names: false (with
// the error) when it names one outside this file or no script asset; true
// with `script` null when it names none.
bool FindGivenScript(const BuildObject& behaviour, BuildObjects& objects, BuildObject*& script, DataToolMessages& messages)
{
    script = nullptr;
    const rapidjson::Value* fields = behaviour.description->fields;
    if (fields == nullptr || !fields->IsObject())
        return true;
    rapidjson::Value::ConstMemberIterator given = fields->FindMember("m_Script");
    // A malformed reference is the field reader's to report.
    if (given == fields->MemberEnd() || !given->value.IsObject())
        return true;
    rapidjson::Value::ConstMemberIterator file = given->value.FindMember("file");
    rapidjson::Value::ConstMemberIterator local = given->value.FindMember("local");
    // Only a well-formed {"file", "local"} pair is followed here.
    if (file == given->value.MemberEnd() || local == given->value.MemberEnd() || !file->value.IsInt() || !local->value.IsInt64())
        return true;
    const int64_t localID = local->value.GetInt64();
    if (localID == 0)
        return true;
    const std::string& label = behaviour.description->label;
    // A component built here needs its script asset in the same file, because that asset supplies
    // the class that defines the component's fields.
    if (file->value.GetInt() != 0)
    {
        messages.errors.push_back(label + ": its script lies in another file (file " + std::to_string(file->value.GetInt())
            + "); a script component is built with its script asset in the same file, whose class gives its fields");
        return false;
    }
    // Linear search for a MonoScript with that identifier; an object of another class does not
    // count.
    for (std::unique_ptr<BuildObject>& entry : objects.Objects())
    {
        if (entry->description->localID == localID && entry->object->Is<MonoScript>())
        {
            script = entry.get();
            return true;
        }
    }
    messages.errors.push_back(label + ": \"m_Script\" names object " + std::to_string(localID) + ", which is no script asset of this file");
    return false;
}

// Script assets find their classes and script components get an instance of
// their script's class before any other tree is made, so that a component's
// tree and bytes hold its script's fields.
bool PrepareScripts(BuildObjects& objects, DataToolMessages& messages)
{
    bool hasScripts = false;
    for (std::unique_ptr<BuildObject>& entry : objects.Objects())
        hasScripts = hasScripts || entry->object->Is<MonoScript>() || entry->object->Is<MonoBehaviour>();
    // Without script objects the script runtime is never started.
    if (!hasScripts)
        return true;
    std::string error;
    if (!StartDataToolScripting(error))
    {
        messages.errors.push_back("script assets and components need the script runtime: " + error);
        return false;
    }
    RestoreDataToolScriptManager();

    bool valid = true;
    for (std::unique_ptr<BuildObject>& entry : objects.Objects())
    {
        if (!entry->object->Is<MonoScript>())
            continue;
        // Script assets get their fields before any other object, so their class, namespace and
        // assembly names are set when Rebuild looks up the class.
        if (!PrepareGivenFields(*entry, objects, messages))
        {
            valid = false;
            continue;
        }
        std::vector<uint8_t> given;
        if (!WriteFieldValue(entry->tree.Root(), entry->given, false, given))
        {
            messages.errors.push_back(entry->description->label + ": its fields do not fit its type tree");
            valid = false;
            continue;
        }
        // The given fields are pushed into the engine object; Rebuild below reads them from there.
        ReadGivenFields(*entry, given);
        MonoScript& script = static_cast<MonoScript&>(*entry->object);
        script.Rebuild();
        if (script.GetClass() == nullptr)
        {
            messages.errors.push_back(entry->description->label + ": no script class " + Quoted(script.GetScriptFullClassName().c_str())
                + " in the assembly " + Quoted(script.GetAssemblyName().c_str()) + " of " + GetDataToolManagedFolder());
            valid = false;
        }
    }
    // Components are handled only after every script asset has been rebuilt.
    for (std::unique_ptr<BuildObject>& entry : objects.Objects())
    {
        if (!entry->object->Is<MonoBehaviour>())
            continue;
        BuildObject* script = nullptr;
        if (!FindGivenScript(*entry, objects, script, messages))
        {
            valid = false;
            continue;
        }
        if (script == nullptr)
            continue;
        MonoScript& asset = static_cast<MonoScript&>(*script->object);
        // An asset whose class was not found already has its error; its components are simply not
        // given the script's fields.
        if (asset.GetClass() == nullptr)
            continue;
        // Set only when the class was found. AssembleFile keys type entries on it, so each script
        // gets its own type entry.
        entry->scriptLocalID = script->description->localID;
        // Gives the component an instance of the script's class, so the tree made later in
        // PrepareGivenFields includes the script's fields.
        static_cast<MonoBehaviour&>(*entry->object).PrepareScriptForLoading(asset.GetInstanceID(), &asset);
    }
    return valid;
}

bool MakeObjectBytes(const Description& description, BuildObjects& objects, DataToolMessages& messages)
{
    if (!PrepareScripts(objects, messages))
        return false;
    // Defaults and the fields given.
    for (std::unique_ptr<BuildObject>& entry : objects.Objects())
    {
        // Prepares every object not yet prepared, even after a failure, so that all field errors
        // are reported in one run.
        if (!entry->prepared)
            PrepareGivenFields(*entry, objects, messages);
    }
    if (!messages.errors.empty())
        return false;
    std::string error;
    // Comes after all fields have been checked, because the checks collect the classes the
    // substitute objects need.
    if (!objects.CreateStandIns(error))
    {
        messages.errors.push_back(error);
        return false;
    }

    // Every object reads its fields before any writes, so links between them
    // are in place when they are written.
    for (std::unique_ptr<BuildObject>& entry : objects.Objects())
    {
        // Every object reads its fields before any object writes, so references between objects
        // already resolve when bytes are written.
        std::vector<uint8_t> given;
        if (!WriteFieldValue(entry->tree.Root(), entry->given, false, given))
        {
            messages.errors.push_back(entry->description->label + ": its fields do not fit its type tree");
            return false;
        }
        ReadGivenFields(*entry, given);
    }
    for (std::unique_ptr<BuildObject>& entry : objects.Objects())
    {
        const std::string& label = entry->description->label;
        // The class writes its own bytes, now with its links in place.
        WriteObjectToMemory(*entry->object, entry->finalBytes, kReadWriteFromSerializedFile);
        FieldValue written;
        uint64_t next = 0;
        if (!ReadFieldValue(entry->tree.Root(), entry->finalBytes.data(), 0, entry->finalBytes.size(), false, written, next, error))
        {
            messages.errors.push_back(label + ": its class writes bytes its own type tree does not describe (" + error + ")");
            return false;
        }
        std::string path;
        // A difference is only a warning, because the class may change values as it reads them. A
        // leading '.' in the reported path is dropped, so ".m_Name" is shown as m_Name.
        if (!FieldValuesEqual(entry->tree.Root(), entry->given, written, path))
        {
            if (!path.empty() && path[0] == '.')
                path.erase(0, 1);
            messages.warnings.push_back(label + ": the class did not keep the value given for "
                + (path.empty() ? std::string("its fields") : "field " + Quoted(path)));
        }
        // `written` is filled with programs before the byte-order step, so a big-endian file
        // carries the programs as well.
        if (entry->description->programs != nullptr)
        {
            // The class writes no programs; the tool fills their fields.
            DataToolShaderPrograms programs;
            if (!ReadDataToolShaderPrograms(*entry->description->programs, programs, error)
                || !FillShaderPlatformFields(entry->tree.Root(), programs, written, error))
            {
                messages.errors.push_back(label + ": " + error);
                return false;
            }
            std::vector<uint8_t> filled;
            if (!WriteFieldValue(entry->tree.Root(), written, false, filled))
            {
                messages.errors.push_back(label + ": its programs do not fit its type tree");
                return false;
            }
            entry->finalBytes.assign(filled.data(), filled.data() + filled.size());
        }
        if (description.byteOrder == kSerializedFileBigEndian)
        {
            std::vector<uint8_t> swapped;
            // The swapped bytes are rebuilt from the parsed value, not from finalBytes, so they
            // include any programs filled in above.
            if (!WriteFieldValue(entry->tree.Root(), written, true, swapped))
            {
                messages.errors.push_back(label + ": its fields do not fit its type tree");
                return false;
            }
            entry->finalBytes.assign(swapped.data(), swapped.data() + swapped.size());
        }
        if (entry->description->mobileMTRenderingBaked)
        {
            // The player reads big-endian objects with the checked reader,
            // which takes the flag only from a field of its name.
            if (description.byteOrder == kSerializedFileBigEndian)
            {
                messages.errors.push_back(label + ": " + Quoted(kBakedMTRenderingMember)
                    + " needs a little-endian file: the player reads big-endian objects by field name, and the flag has no field");
                return false;
            }
            uint64_t offset = 0;
            // Searches finalBytes, which is little-endian here because big-endian files were
            // refused above.
            if (!FindBakedMTRenderingByte(entry->tree.Root(), entry->finalBytes.data(), 0, entry->finalBytes.size(), offset, error))
            {
                messages.errors.push_back(label + ": cannot bake " + Quoted(kBakedMTRenderingMember) + ": " + error);
                return false;
            }
            // The padding byte after m_MTRendering becomes 1.
            entry->finalBytes[size_t(offset)] = 1;
        }
    }
    return true;
}

bool AssembleFile(const Description& description, BuildObjects& objects, dynamic_array<uint8_t>& file, DataToolMessages& messages)
{
    SerializedFileMetadata metadata;
    metadata.engineVersion = core::string(description.engineVersion.data(), description.engineVersion.size());
    metadata.targetPlatform = description.targetPlatform;
    metadata.hasTypeTrees = description.typeTrees;
    metadata.byteOrder = description.byteOrder;
    for (const DescriptionExternal& external : description.externals)
    {
        SerializedFileExternalReference reference;
        reference.guid = external.guid;
        reference.type = external.type;
        reference.pathName = core::string(external.path.data(), external.path.size());
        metadata.externals.push_back(reference);
    }

    // One type entry per class, and per script for script components (their
    // trees differ by script), in the order the (sorted) objects first use them.
    typedef std::tuple<const Type*, int64_t, std::string> TypeKey;
    // One type entry for each distinct (class, script asset, stored names) triple: two Transforms,
    // one of them with renames, get two entries. Indices follow the order in which the sorted
    // objects first use each triple.
    std::map<TypeKey, uint32_t> typeIndices;
    // One script type reference for each script asset, indexed by the order of first use.
    std::map<int64_t, int16_t> scriptTypeIndices;
    for (std::unique_ptr<BuildObject>& entry : objects.Objects())
    {
        const Type* type = entry->object->GetType();
        const TypeKey key(type, entry->scriptLocalID, StoredNamesKey(*entry->description));
        if (typeIndices.count(key) != 0)
            continue;
        typeIndices[key] = uint32_t(metadata.types.size());
        SerializedFileTypeEntry typeEntry;
        typeEntry.classID = type->GetPersistentTypeID();
        if (entry->scriptLocalID != 0)
        {
            if (scriptTypeIndices.count(entry->scriptLocalID) == 0)
            {
                // Indices are int16_t, which caps the number of script references.
                if (metadata.scriptTypes.size() >= size_t(INT16_MAX))
                {
                    messages.errors.push_back("a file holds at most " + std::to_string(INT16_MAX) + " script references");
                    return false;
                }
                scriptTypeIndices[entry->scriptLocalID] = int16_t(metadata.scriptTypes.size());
                SerializedFileScriptTypeReference reference;
                // File index 0 is this file, where FindGivenScript made sure the script asset
                // lies.
                reference.fileIndex = 0;
                reference.localIdentifier = entry->scriptLocalID;
                metadata.scriptTypes.push_back(reference);
            }
            typeEntry.scriptTypeIndex = scriptTypeIndices[entry->scriptLocalID];
        }
        // Versions below 13 always store trees, whatever the description asks.
        if (description.typeTrees || description.formatVersion < 13)
            typeEntry.typeTree = MIRUX_NEW(TypeTree, kMemTypeTree)(entry->tree);
        metadata.types.push_back(typeEntry);
    }
    for (std::unique_ptr<BuildObject>& entry : objects.Objects())
    {
        const Type* type = entry->object->GetType();
        // Looks up the same key that created the entry above, so the index always exists.
        const uint32_t typeIndex = typeIndices[TypeKey(type, entry->scriptLocalID, StoredNamesKey(*entry->description))];
        SerializedFileObjectEntry objectEntry;
        objectEntry.localIdentifier = entry->description->localID;
        objectEntry.byteSize = uint32_t(entry->finalBytes.size());
        objectEntry.classID = type->GetPersistentTypeID();
        // From version 16 on, an object names its type entry by index; older versions store the
        // class number there.
        objectEntry.typeID = description.formatVersion >= 16 ? typeIndex : uint32_t(type->GetPersistentTypeID());
        objectEntry.scriptTypeIndex = metadata.types[typeIndex].scriptTypeIndex;
        metadata.objects.push_back(objectEntry);
    }

    // The block's size does not depend on the byte starts, so the writer's
    // layout of it without data tells where the data begins before they are known.
    dynamic_array<uint8_t> block(kMemSerialization);
    dynamic_array<uint8_t> probe(kMemSerialization);
    // Laying the file out with no data gives the size of the header and metadata, since that size
    // does not depend on where objects start.
    if (!WriteSerializedFileMetadata(metadata, description.formatVersion, block)
        || !WriteSerializedFileLayout(description.formatVersion, description.byteOrder, block, nullptr, 0, probe))
    {
        messages.errors.push_back("the metadata cannot be written in format version " + std::to_string(description.formatVersion));
        return false;
    }
    const uint64_t headerSize = kSerializedFileHeaderSize;
    // The probe must hold the whole header, because the data offset is read from it next.
    if (probe.size() < headerSize)
    {
        messages.errors.push_back("the file cannot be laid out");
        return false;
    }
    // The header's data offset, big-endian at 12; below version 9 the data follows the header.
    const uint64_t dataOffset = (uint64_t(probe[12]) << 24) | (uint64_t(probe[13]) << 16) | (uint64_t(probe[14]) << 8) | probe[15];
    // From version 9 on, data starts at the header's data offset; older files put it right after
    // the header.
    const uint64_t dataStart = description.formatVersion >= 9 ? dataOffset : headerSize;
    // Object starts count from the data start from version 9 on, and from the file's start before
    // that.
    const uint64_t startsFrom = description.formatVersion >= 9 ? dataStart : 0;
    dynamic_array<uint8_t> data(kMemSerialization);
    for (size_t i = 0; i < objects.Objects().size(); i++)
    {
        const dynamic_array<uint8_t>& bytes = objects.Objects()[i]->finalBytes;
        uint64_t position = dataStart + data.size();
        // Pads with zeros to a multiple of kObjectAlignment counted from the file's start. With
        // data starting at 4096 and 13 bytes already placed, the object goes at 4112 and its start
        // is 16.
        while (position % kObjectAlignment != 0)
        {
            data.push_back(0);
            position++;
        }
        if (position - startsFrom > kMaxSerializedFileSize)
        {
            messages.errors.push_back("the file would be 4 GiB or more");
            return false;
        }
        // The check above keeps this within 32 bits.
        metadata.objects[i].byteStart = uint32_t(position - startsFrom);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    if (!WriteSerializedFile(metadata, description.formatVersion, data.data(), data.size(), file))
    {
        messages.errors.push_back("the file cannot be written (4 GiB or more)");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Dumping

std::string RefusalText(const SerializedFileRefusal& why)
{
    const std::string entry = std::to_string(why.entryIndex);
    // Turns the parser's reason for refusing a file into the text DumpSerializedData reports;
    // entryIndex names the entry for entry-level reasons.
    switch (why.reason)
    {
        case kSerializedFileNotRefused: return "refused";
        case kSerializedFileHeaderTooShort: return "shorter than the 20-byte header";
        case kSerializedFileBadMetadataSize: return "the metadata size does not fit the file";
        case kSerializedFileBadFormatVersion: return "format version 1 is not valid";
        case kSerializedFileVersionTooNew: return "format version " + std::to_string(why.formatVersion) + " is newer than 17";
        case kSerializedFileBadDataOffset: return "the data offset lies beyond the file size";
        case kSerializedFileBadFileSize: return "the header's file size is 0, 0xFFFFFFFF or more than the bytes there are";
        case kSerializedFileBadByteOrder: return "the byte order flag is neither 0 nor 1";
        case kSerializedFileWrongTargetPlatform: return "built for target platform " + std::to_string(why.targetPlatform) + ", not 9";
        case kSerializedFileBadCount: return "a count in the metadata is negative or more than the metadata can hold";
        case kSerializedFileBadTypeTree: return "the type tree of type entry " + entry + " cannot be read";
        case kSerializedFileBadTypeReference: return "object entry " + entry + " names no type entry";
        case kSerializedFileBadScriptTypeIndex: return "entry " + entry + " names no script type reference";
        case kSerializedFileBadScriptFileIndex: return "script type reference " + entry + " names no external file";
        case kSerializedFileObjectOutOfBounds: return "the bytes of object entry " + entry + " lie outside the file";
        case kSerializedFileEngineVersionMismatch:
            return "a file without type trees must be of engine version " + std::string(kSerializedFileEngineVersion) + ", not "
                + Quoted(std::string(why.engineVersion.c_str(), why.engineVersion.size()));
        case kSerializedFileMetadataTruncated: return "the metadata ends inside an entry";
        case kSerializedFileMetadataSurplus: return "bytes are left after the metadata's last entry";
    }
    return "refused";
}

JsonText TreeJson(const TypeTree& tree)
{
    // One eight-item array per node, in tree order; the level field carries the nesting.
    JsonText nodes = JsonText::Array();
    for (size_t i = 0; i < tree.Nodes().size(); i++)
    {
        const TypeTreeNode& node = tree.Nodes()[i];
        const TypeTreeIterator at(&tree, i);
        // [level, type, name, byte size, index, meta flags, version, array]
        JsonText record = JsonText::Array();
        record.Add(JsonText::Integer(node.m_Level));
        record.Add(JsonText::String(at.Type(), std::strlen(at.Type())));
        record.Add(JsonText::String(at.Name(), std::strlen(at.Name())));
        record.Add(JsonText::Integer(node.m_ByteSize));
        record.Add(JsonText::Integer(node.m_Index));
        record.Add(JsonText::Unsigned(node.m_MetaFlag));
        record.Add(JsonText::Integer(node.m_Version));
        record.Add(JsonText::Bool(node.m_IsArray != 0));
        nodes.Add(std::move(record));
    }
    return nodes;
}

// The trees of the engine's classes, for files without trees of their own.
class GeneratedTrees
{
public:
    // Null when the class is not one the tool can make.
    const TypeTree* Find(int32_t classID)
    {
        // Trees are cached by class number, so each class's tree is generated at most once per
        // dump.
        std::map<int32_t, std::unique_ptr<TypeTree> >::iterator found = m_Trees.find(classID);
        if (found != m_Trees.end())
            return found->second.get();
        // The cache slot is created before the checks, so a class that cannot be made stays cached
        // as null and is not tried again.
        std::unique_ptr<TypeTree>& tree = m_Trees[classID];
        const Type* type = TypeRegistry::Get().FindTypeByPersistentID(classID);
        if (!IsProducible(type))
            return nullptr;
        // Made with instance identifier 0, only to generate the tree, and destroyed right after.
        Object* object = Object::Produce(type, type, 0, kMemBaseObject, kCreateLocked);
        if (object == nullptr)
            return nullptr;
        object->Reset();
        tree.reset(new TypeTree(kMemTypeTree));
        GenerateTypeTree(*object, *tree, 0);
        DestroySingleObject(object);
        return tree.get();
    }

    // The tree of a script component whose script asset is the object
    // `scriptLocalID` of this file: made from an instance of the script's
    // class. Null (with the reason) when the script cannot be found or has
    // no class the script runtime knows.
    const TypeTree* FindScriptComponent(int64_t scriptLocalID, const SerializedFileMetadata& metadata, const uint8_t* bytes,
        uint64_t dataStart, bool swap, std::string& why)
    {
        // A cached result returns the same tree and reason as the first attempt.
        std::map<int64_t, std::unique_ptr<TypeTree> >::iterator found = m_ScriptTrees.find(scriptLocalID);
        if (found != m_ScriptTrees.end())
        {
            why = m_ScriptErrors[scriptLocalID];
            return found->second.get();
        }
        std::unique_ptr<TypeTree>& tree = m_ScriptTrees[scriptLocalID];
        std::string& error = m_ScriptErrors[scriptLocalID];
        core::string className;
        core::string namespaceName;
        core::string assemblyName;
        // The script runtime is started only after the asset's names were read.
        if (ReadScriptNames(scriptLocalID, metadata, bytes, dataStart, swap, className, namespaceName, assemblyName, error)
            && StartDataToolScripting(error))
        {
            RestoreDataToolScriptManager();
            MonoScript* script = NewObject<MonoScript>();
            script->Reset();
            // The asset is rebuilt from the stored names alone, with an empty first argument to
            // Init.
            script->Init(core::string(), className, namespaceName, assemblyName, false);
            script->Rebuild();
            if (script->GetClass() == nullptr)
                error = "no script class " + Quoted(script->GetScriptFullClassName().c_str()) + " in the assembly " + Quoted(assemblyName.c_str())
                    + " of " + GetDataToolManagedFolder();
            else
            {
                // A temporary component given the script's instance produces the same tree the
                // build made for such components.
                MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
                behaviour->Reset();
                behaviour->PrepareScriptForLoading(script->GetInstanceID(), script);
                tree.reset(new TypeTree(kMemTypeTree));
                GenerateTypeTree(*behaviour, *tree, 0);
                DestroySingleObject(behaviour);
            }
            DestroySingleObject(script);
        }
        // On success the reason is empty and the tree is set; on failure the tree stays null and
        // the reason explains why.
        why = error;
        return tree.get();
    }

private:
    // The class names a script asset of this file stores.
    bool ReadScriptNames(int64_t localID, const SerializedFileMetadata& metadata, const uint8_t* bytes, uint64_t dataStart, bool swap,
        core::string& className, core::string& namespaceName, core::string& assemblyName, std::string& error)
    {
        // Linear search by local identifier through the object entries.
        for (const SerializedFileObjectEntry& entry : metadata.objects)
        {
            if (entry.localIdentifier != localID)
                continue;
            const SerializedFileTypeEntry& typeEntry = metadata.types[size_t(entry.typeIndex)];
            // An object with this identifier that is not a script asset ends the search with the
            // "not in this file" error.
            if (typeEntry.classID != TypeOf<MonoScript>()->GetPersistentTypeID())
                break;
            // Uses the stored tree when there is one, and otherwise the generated tree of the
            // script asset class.
            const TypeTree* tree = typeEntry.typeTree != nullptr ? typeEntry.typeTree : Find(typeEntry.classID);
            FieldValue value;
            uint64_t next = 0;
            const uint64_t start = dataStart + entry.byteStart;
            if (tree == nullptr || !ReadFieldValue(tree->Root(), bytes, start, start + entry.byteSize, swap, value, next, error))
            {
                error = "its script asset " + std::to_string(localID) + " cannot be read" + (error.empty() ? std::string() : " (" + error + ")");
                return false;
            }
            size_t index = 0;
            // Children and parsed items are walked in parallel by index; only string fields with
            // the three known names are taken.
            for (TypeTreeIterator child = tree->Root().FirstChild(); !child.IsNull() && index < value.items.size(); child = child.Next(), index++)
            {
                const FieldValue& field = value.items[index];
                if (field.kind != FieldValue::kString)
                    continue;
                const core::string text(field.text.data(), field.text.size());
                if (std::strcmp(child.Name(), "m_ClassName") == 0)
                    className = text;
                else if (std::strcmp(child.Name(), "m_Namespace") == 0)
                    namespaceName = text;
                else if (std::strcmp(child.Name(), "m_AssemblyName") == 0)
                    assemblyName = text;
            }
            return true;
        }
        error = "its script asset " + std::to_string(localID) + " is not in this file";
        return false;
    }

    std::map<int32_t, std::unique_ptr<TypeTree> > m_Trees;
    std::map<int64_t, std::unique_ptr<TypeTree> > m_ScriptTrees;
    std::map<int64_t, std::string> m_ScriptErrors;
};

std::string ClassNameOf(int32_t classID, const TypeTree* storedTree)
{
    const Type* type = TypeRegistry::Get().FindTypeByPersistentID(classID);
    // The registry's name is used only when its persistent number equals `classID`; otherwise the
    // root type of a stored tree is used, and with neither the name is empty.
    if (type != nullptr && type->GetPersistentTypeID() == classID)
        return type->GetName();
    if (storedTree != nullptr)
        return storedTree->Root().Type();
    return std::string();
}
}

bool BuildSerializedData(const char* text, size_t size, dynamic_array<uint8_t>& file, DataToolMessages& messages)
{
    file.clear();
    // The description must stay below 2 GiB, since rapidjson counts sizes in 32 bits.
    if (uint64_t(size) > kMaxDescriptionSize)
    {
        messages.errors.push_back("the description is larger than 2 GiB");
        return false;
    }
    rapidjson::Document document;
    // Iterative parsing keeps deep nesting off the stack.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag>(text, size);
    if (document.HasParseError())
    {
        messages.errors.push_back(std::string("not valid JSON at ") + TextPosition(text, size, document.GetErrorOffset()) + ": "
            + rapidjson::GetParseError_En(document.GetParseError()));
        return false;
    }
    Description description;
    DescriptionReader reader(messages);
    // A failed read does not stop the build yet; the objects that were read still go through the
    // checks below.
    const bool described = reader.Read(document, description);
    // Without an object root there is nothing to build.
    if (!document.IsObject())
        return false;

    DataToolReferenceMap references;
    DataToolReferenceScope scope(references);
    // Declared after `scope`, so its destructor, which destroys every engine object, runs while
    // the scope is still active.
    BuildObjects objects(description, references);
    for (const DescriptionObject& object : description.objects)
    {
        std::string error;
        // A failure is recorded and the loop goes on with the next object.
        if (!objects.Create(object, error))
            messages.errors.push_back(object.label + ": " + error);
    }
    // The fields of every object that could be made are checked even when
    // others could not, so that one run reports every error.
    if (!MakeObjectBytes(description, objects, messages) || !described)
        return false;
    // The file is assembled only when every object check passed and the description read cleanly.
    if (!AssembleFile(description, objects, file, messages))
    {
        file.clear();
        return false;
    }
    return true;
}

bool DumpSerializedData(const uint8_t* bytes, size_t size, std::string& text, DataToolMessages& messages)
{
    text.clear();
    // Object starts and sizes are 32-bit, so larger input is refused before any parsing.
    if (uint64_t(size) > kMaxSerializedFileSize)
    {
        messages.errors.push_back("files of 4 GiB or more are not serialized files");
        return false;
    }
    SerializedFileHeader header;
    SerializedFileRefusal why;
    if (ReadSerializedFileHeader(bytes, size, 0, size, header, why) != kSerializedFileOk)
    {
        messages.errors.push_back("not a readable serialized file: " + RefusalText(why));
        return false;
    }
    const uint64_t blockStart = header.GetMetadataBlockStart();
    // Written as a subtraction so that blockStart plus metadataSize cannot overflow.
    if (blockStart > size || header.metadataSize > size - blockStart)
    {
        messages.errors.push_back("not a readable serialized file: the metadata lies outside the file");
        return false;
    }
    SerializedFileMetadata metadata;
    if (ParseSerializedFileMetadata(header, bytes + blockStart, header.metadataSize, 0, metadata, why) != kSerializedFileOk)
    {
        messages.errors.push_back("not a readable serialized file: " + RefusalText(why));
        return false;
    }

    // The members match the ones DescriptionReader reads, plus "header", "types" and
    // "scriptTypes", which it skips, so the output can be built again.
    JsonText document = JsonText::Object();
    JsonText headerJson = JsonText::Object();
    headerJson.Set("metadataSize", JsonText::Unsigned(header.metadataSize));
    headerJson.Set("fileSize", JsonText::Unsigned(header.fileSize));
    headerJson.Set("dataOffset", JsonText::Unsigned(header.dataOffset));
    document.Set("header", std::move(headerJson));
    document.Set("formatVersion", JsonText::Unsigned(header.formatVersion));
    document.Set("byteOrder", JsonText::String(metadata.byteOrder == kSerializedFileBigEndian ? std::string("big") : std::string("little")));
    document.Set("typeTrees", JsonText::Bool(metadata.hasTypeTrees));
    document.Set("engineVersion", JsonText::String(metadata.engineVersion.c_str(), metadata.engineVersion.size()));
    document.Set("targetPlatform", JsonText::Integer(metadata.targetPlatform));

    JsonText types = JsonText::Array();
    for (const SerializedFileTypeEntry& entry : metadata.types)
    {
        JsonText type = JsonText::Object();
        type.Set("classID", JsonText::Integer(entry.classID));
        const std::string className = ClassNameOf(entry.classID, entry.typeTree);
        type.Set("class", className.empty() ? JsonText::Null() : JsonText::String(className));
        type.Set("stripped", JsonText::Bool(entry.isStripped != 0));
        type.Set("scriptTypeIndex", JsonText::Integer(entry.scriptTypeIndex));
        type.Set("scriptID", JsonText::String(HashText(entry.scriptID)));
        type.Set("typeHash", JsonText::String(HashText(entry.typeHash)));
        if (entry.typeTree != nullptr)
            type.Set("tree", TreeJson(*entry.typeTree));
        types.Add(std::move(type));
    }
    document.Set("types", std::move(types));

    JsonText scriptTypes = JsonText::Array();
    for (const SerializedFileScriptTypeReference& script : metadata.scriptTypes)
    {
        JsonText reference = JsonText::Object();
        reference.Set("file", JsonText::Integer(script.fileIndex));
        reference.Set("local", JsonText::Integer(script.localIdentifier));
        scriptTypes.Add(std::move(reference));
    }
    document.Set("scriptTypes", std::move(scriptTypes));

    JsonText externals = JsonText::Array();
    for (const SerializedFileExternalReference& reference : metadata.externals)
    {
        JsonText external = JsonText::Object();
        external.Set("path", JsonText::String(reference.pathName.c_str(), reference.pathName.size()));
        external.Set("guid", JsonText::String(GuidText(reference.guid)));
        external.Set("type", JsonText::Integer(reference.type));
        externals.Add(std::move(external));
    }
    document.Set("externals", std::move(externals));

    GeneratedTrees generated;
    const bool swap = metadata.byteOrder == kSerializedFileBigEndian;
    // From version 9 on, object starts count from the data offset; before that, from the file's
    // start.
    const uint64_t startsFrom = header.formatVersion >= 9 ? header.dataOffset : 0;
    bool decoded = true;
    JsonText objects = JsonText::Array();
    for (const SerializedFileObjectEntry& entry : metadata.objects)
    {
        // The parser already refused object entries that name no type entry, so this index is in
        // range.
        const SerializedFileTypeEntry& typeEntry = metadata.types[size_t(entry.typeIndex)];
        const std::string className = ClassNameOf(typeEntry.classID, typeEntry.typeTree);
        const std::string shownClass = className.empty() ? "class " + std::to_string(typeEntry.classID) : className;
        const std::string label = "object " + std::to_string(entry.localIdentifier) + " (" + shownClass + ")";
        const TypeTree* tree = typeEntry.typeTree;
        // Without stored trees a script component's fields are its script's.
        const int16_t scriptTypeIndex = header.formatVersion >= 17 ? typeEntry.scriptTypeIndex : entry.scriptTypeIndex;
        if (tree == nullptr && typeEntry.classID == MonoBehaviour::kClassID && scriptTypeIndex >= 0
            && size_t(scriptTypeIndex) < metadata.scriptTypes.size())
        {
            const SerializedFileScriptTypeReference& script = metadata.scriptTypes[size_t(scriptTypeIndex)];
            // The default reason, replaced by FindScriptComponent's when the script lies in this
            // file.
            std::string why = "its script lies in another file";
            if (script.fileIndex == 0)
                tree = generated.FindScriptComponent(script.localIdentifier, metadata, bytes, startsFrom, swap, why);
            if (tree == nullptr)
                messages.warnings.push_back(label + ": its script's fields are not shown: " + why);
        }
        // Falls back to the class's own tree, which also covers a script component whose script
        // could not be found.
        if (tree == nullptr)
            tree = generated.Find(typeEntry.classID);
        JsonText object = JsonText::Object();
        object.Set("class", className.empty() ? JsonText::Null() : JsonText::String(className));
        object.Set("local", JsonText::Integer(entry.localIdentifier));
        const uint64_t start = startsFrom + entry.byteStart;
        const uint64_t end = start + entry.byteSize;
        // With no tree at all, only the class number and byte size are shown, and this does not
        // count as a failure.
        if (tree == nullptr)
        {
            // Neither a stored tree nor a class that describes the bytes.
            object.Set("classID", JsonText::Integer(typeEntry.classID));
            object.Set("byteSize", JsonText::Unsigned(entry.byteSize));
            objects.Add(std::move(object));
            continue;
        }
        FieldValue value;
        uint64_t next = start;
        std::string error;
        // A failure is recorded and the object is shown with its error; the remaining objects are
        // still dumped.
        if (!ReadFieldValue(tree->Root(), bytes, start, end, swap, value, next, error))
        {
            messages.errors.push_back(label + ": " + error);
            object.Set("error", JsonText::String(error));
            decoded = false;
        }
        else
        {
            JsonText programs = JsonText::Object();
            bool hasPrograms = false;
            std::string notDecoded;
            // Shader program fields are moved out into "programs"; when that fails they stay in
            // the fields as stored, with a warning.
            if (typeEntry.classID == Shader::kClassID && !TakeShaderPlatformFields(tree->Root(), value, programs, hasPrograms, notDecoded))
                messages.warnings.push_back(label + ": its programs are shown as stored: " + notDecoded);
            object.Set("fields", FieldValueToJson(tree->Root(), value));
            if (hasPrograms)
                object.Set("programs", std::move(programs));
            // Shown only where the player would take it: big-endian objects
            // are read by field name.
            uint64_t baked = 0;
            std::string notBaked;
            // Shown only for little-endian files and only when the byte is not zero.
            if (typeEntry.classID == PlayerSettings::kClassID && !swap
                && FindBakedMTRenderingByte(tree->Root(), bytes, start, end, baked, notBaked) && bytes[baked] != 0)
                object.Set(kBakedMTRenderingMember, JsonText::Bool(true));
            // Bytes past the end of the parsed fields are reported as a count.
            if (next < end)
                messages.warnings.push_back(label + ": " + std::to_string(end - next) + " bytes after its fields are not shown");
        }
        objects.Add(std::move(object));
    }
    document.Set("objects", std::move(objects));
    text = document.Print();
    // The text is filled even when some objects failed, so callers still print what was read.
    return decoded;
}

// ---------------------------------------------------------------------------
// Commands

namespace
{
void ToolMessage(const char* kind, const std::string& message)
{
    // Every line starts with the tool's name, then the kind ("warning: " or empty for errors).
    std::fprintf(stderr, "mirux-data: %s%s\n", kind, message.c_str());
}

void PrintMessages(const DataToolMessages& messages)
{
    // Warnings are printed before errors.
    for (const std::string& warning : messages.warnings)
        ToolMessage("warning: ", warning);
    for (const std::string& error : messages.errors)
        ToolMessage("", error);
}

void PrintUsage(FILE* stream)
{
    std::fputs("usage:\n"
               "  mirux-data build DESCRIPTION OUTPUT   write the serialized file a JSON description gives\n"
               "  mirux-data dump FILE                  print a serialized file as a JSON description\n"
               "  mirux-data tone DESCRIPTION OUTPUT    write the WAV bytes of a tone line (ToneResource.h)\n"
               "  mirux-data --help\n"
               "Before the command, \"--managed DIR\" names the folder of script assemblies for script\n"
               "components (by default the Managed folder beside the file written or read).\n",
        stream);
}

// The whole file, up to `limit` bytes; false (with a message) otherwise.
bool ReadWholeFile(const char* path, uint64_t limit, std::vector<uint8_t>& bytes)
{
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr)
    {
        ToolMessage("", std::string(path) + ": " + std::strerror(errno));
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    bool ok = true;
    for (;;)
    {
        // A zero count means end of file or an error, and ferror tells which.
        const size_t count = std::fread(chunk, 1, sizeof(chunk), stream);
        if (count == 0)
        {
            ok = std::ferror(stream) == 0;
            if (!ok)
                ToolMessage("", std::string(path) + ": cannot be read");
            break;
        }
        // Checked before appending, so `bytes` never holds more than `limit`.
        if (bytes.size() + count > limit)
        {
            ToolMessage("", std::string(path) + ": too large (at most " + std::to_string(limit) + " bytes)");
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    std::fclose(stream);
    return ok;
}

// Non-null only while EngineReaderOpens runs, so engine messages at other times are ignored.
std::vector<std::string>* s_EngineErrors = nullptr;

void CollectEngineError(const LogEntryData& entry, LogType type, bool)
{
    // Only entries that are neither warnings nor plain logs are collected, with control characters
    // masked.
    if (s_EngineErrors != nullptr && type != kLogTypeWarning && type != kLogTypeLog && entry.message != nullptr)
        s_EngineErrors->push_back(Printable(entry.message, std::strlen(entry.message)));
}

// While the engine's reader opens a file the tool reports its errors itself,
// prefixed like the tool's own; the console would only print them twice.
bool ConsumeConsoleText(int, const char*, va_list)
{
    return false;
}

// Opens the file with the reader the player uses, which checks more than the
// layout (the fix-ups of old versions, class records); true when it opens.
bool EngineReaderOpens(const char* path, DataToolMessages& messages)
{
    // Creates a read manager only if none exists, and destroys only the one it created.
    const bool ownReadManager = GetAsyncReadManagerPtr() == nullptr;
    if (ownReadManager)
        CreateAsyncReadManager();
    std::vector<std::string> errors;
    s_EngineErrors = &errors;
    // The log callback and console callback are undone in reverse order after the read, and the
    // previous console callback is put back.
    GlobalCallbacks::Get().logMessage.Register(&CollectEngineError, nullptr, nullptr);
    const ConsoleCallback previousConsole = GetConsoleCallback();
    SetConsoleCallback(&ConsumeConsoleText);

    SerializedFile* file = MIRUX_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    const int result = file->InitializeRead(core::string(path), SerializedFileResourceImages(), 7168, false, 0, 0, SerializedFile::kWholeFile);
    // Released right after the attempt; only the result code is used.
    file->Release();

    SetConsoleCallback(previousConsole);
    GlobalCallbacks::Get().logMessage.Unregister(&CollectEngineError, nullptr);
    s_EngineErrors = nullptr;
    if (ownReadManager)
        DestroyAsyncReadManager();

    if (result == SerializedFile::kOpened)
        return true;
    // Gives a message with the result code when the reader refused the file without logging an
    // error.
    if (errors.empty())
        errors.push_back("the engine's reader refuses the file (result " + std::to_string(result) + ")");
    // The engine's errors join the tool's own, so DumpDataFile prefixes and prints them like any
    // other error.
    for (std::string& error : errors)
        messages.errors.push_back(std::move(error));
    return false;
}

bool WriteWholeFile(const char* path, const dynamic_array<uint8_t>& bytes)
{
    FILE* stream = std::fopen(path, "wb");
    if (stream == nullptr)
    {
        ToolMessage("", std::string(path) + ": " + std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // fclose is checked as well, because buffered write errors can show up only when the stream is
    // closed.
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed)
    {
        ToolMessage("", std::string(path) + ": cannot be written");
        // A partly written output file is removed.
        std::remove(path);
        return false;
    }
    return true;
}

// The Managed folder beside a data file, as the player's lies beside its data,
// unless the command line named one.
void ChooseManagedFolder(const char* dataFile)
{
    // A folder named with --managed takes precedence.
    if (!GetDataToolManagedFolder().empty())
        return;
    std::string folder(dataFile);
    const size_t slash = folder.find_last_of('/');
    // "out/data.bin" gives "out/Managed", "/data.bin" gives "//Managed" and "data.bin" gives
    // "./Managed".
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash == 0 ? 1 : slash);
    SetDataToolManagedFolder(folder + "/Managed");
}
}

int BuildDataFile(const char* descriptionPath, const char* outputPath)
{
    ChooseManagedFolder(outputPath);
    const std::string path(descriptionPath);
    const size_t slash = path.rfind('/');
    // The program folder is the description's folder, or "." when its path has no slash.
    SetDataToolProgramFolder(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
    std::vector<uint8_t> description;
    if (!ReadWholeFile(descriptionPath, kMaxDescriptionSize, description))
        return kDataToolFailed;
    DataToolMessages messages;
    dynamic_array<uint8_t> file(kMemSerialization);
    const bool built = BuildSerializedData(reinterpret_cast<const char*>(description.data()), description.size(), file, messages);
    // Only errors get the description path as a prefix; warnings are printed as they are.
    for (std::string& error : messages.errors)
        error = std::string(descriptionPath) + ": " + error;
    PrintMessages(messages);
    if (!built)
        return kDataToolFailed;
    // The output is written only after a successful build, so a failed build leaves any existing
    // file untouched.
    return WriteWholeFile(outputPath, file) ? kDataToolOk : kDataToolFailed;
}

int DumpDataFile(const char* path)
{
    ChooseManagedFolder(path);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, kMaxSerializedFileSize, bytes))
        return kDataToolFailed;
    DataToolMessages messages;
    std::string text;
    bool dumped = DumpSerializedData(bytes.data(), bytes.size(), text, messages);
    // A layout the parser reads can still be one the engine refuses: then the
    // file is as unreadable as any other, and nothing is dumped.
    if (!text.empty() && !EngineReaderOpens(path, messages))
    {
        text.clear();
        dumped = false;
    }
    // Text goes to standard output, while messages go to standard error after it.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    for (std::string& error : messages.errors)
        error = std::string(path) + ": " + error;
    PrintMessages(messages);
    return dumped ? kDataToolOk : kDataToolFailed;
}

int RunDataTool(int argc, const char* const* argv)
{
    // "--managed DIR" before the command names the folder of script assemblies.
    std::vector<const char*> arguments(argv, argv + argc);
    // "--managed DIR" is recognized only directly after the program name.
    if (arguments.size() >= 3 && std::strcmp(arguments[1], "--managed") == 0)
    {
        SetDataToolManagedFolder(arguments[2]);
        // After the option is removed, the command parsing below sees the usual argument
        // positions.
        arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
    }
    argc = int(arguments.size());
    argv = arguments.data();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        PrintUsage(stdout);
        return kDataToolOk;
    }
    if (argc == 4 && std::strcmp(argv[1], "build") == 0)
        return BuildDataFile(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0)
        return DumpDataFile(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "tone") == 0)
        return BuildToneResource(argv[2], argv[3]);
    // Anything else, such as a wrong argument count, prints usage to standard error and returns
    // kDataToolUsage.
    PrintUsage(stderr);
    return kDataToolUsage;
}
