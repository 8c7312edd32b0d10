/*
 * Converts parsed JSON nodes into C++ field values and implements the lookup side of the JSONRead
 * reader. The constructor parses the text once into a pool-backed document. TransferMember, in the
 * header, then moves m_CurrentNode onto a found member, pushes a VersionEntry carrying the
 * inherited meta flags, and calls the matching JSONReadValue overload, which reads the current
 * node through one of the JSONNodeTo conversions. Member lookup goes through FindMember, which
 * tries the exact name and then the registered former names, and ExactMember, which walks small
 * objects and hashes large ones through MemberIndex tables that are built on first use and kept
 * until the reader is destroyed.
 */
#include "Runtime/Serialize/JSONRead.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringHelpers.h"

namespace
{
// Iterative parsing keeps nesting depth off the call stack, and accepting NaN and Infinity
// literals lets the conversions below see them as numbers.
const unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;

// Fraction dropped; negative and NaN give 0, 2^32 and above saturate.
uint32_t DoubleToUInt32(double value)
{
    // The comparison is negated so that NaN, for which every comparison is false, also takes the 0
    // branch; -3.5 gives 0 and 7.9 gives 7.
    if (!(value > 0.0))
        return 0;
    // 2^32 itself and anything above it, including +infinity, clamp to all ones: 5e9 gives
    // 0xFFFFFFFF, which JSONNodeToInt32 then sees as -1.
    if (value >= 4294967296.0)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}

// Saturates at both int64 limits and maps NaN to 0. The bounds are powers of two that a double
// holds exactly, so -2^63 still casts, while 1e30 gives INT64_MAX and -1e30 gives INT64_MIN.
int64_t DoubleToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0)
        return INT64_MAX;
    if (value < -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(value);
}

// Follows the pattern of DoubleToUInt32 at 64 bits: -2.5 and NaN give 0, and 1e30 gives
// UINT64_MAX.
uint64_t DoubleToUInt64(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 18446744073709551616.0)
        return UINT64_MAX;
    return uint64_t(value);
}

// The 8 bytes of a 64-bit value in memory order from two digits each; a
// shorter text fills only the bytes it has.
void HexToBytes8(const JSONNode& node, void* out)
{
    // Zero-filled so that bytes the text does not cover stay 0.
    uint8_t bytes[8] = {};
    // Each byte takes two characters, so an odd trailing digit is dropped: "12345" fills 2 bytes,
    // 0x12 and 0x34, which a little-endian host reads back as 0x3412.
    const size_t available = node.GetStringLength() / 2;
    HexStringToBytes(node.GetString(), available < 8 ? available : 8, bytes);
    // Going through a byte buffer lets one routine fill either a signed or an unsigned
    // destination.
    memcpy(out, bytes, sizeof(bytes));
}
}

// --- Node conversions ------------------------------------------------------------

int32_t JSONNodeToInt32(const JSONNode& node)
{
    // The checks run from the most exact kind to looser ones. A number outside int range fails
    // IsInt and takes the double path, so 3000000000 becomes uint32 3000000000 and then int32
    // -1294967296.
    if (node.IsInt())
        return node.GetInt();
    if (node.IsNumber())
        return int32_t(DoubleToUInt32(JSONValue::GetDouble(node)));
    if (node.IsString())
    {
        // Saturates at the 64-bit limits; the 32-bit field keeps the low bits.
        const long long value = StringToInt(node.GetString());
        // For example, "99999999999999999999" saturates to INT64_MAX, whose low 32 bits are all
        // ones, so it gives -1.
        return int32_t(uint32_t(uint64_t(value)));
    }
    // Booleans, null, objects and arrays give 0.
    return 0;
}

uint32_t JSONNodeToUInt32(const JSONNode& node)
{
    // Only a node that already fits unsigned 32 bits is read directly. Anything else goes through
    // the signed conversion and keeps its bits, so -5 becomes 4294967291.
    if (node.IsUint())
        return node.GetUint();
    return uint32_t(JSONNodeToInt32(node));
}

int64_t JSONNodeToInt64(const JSONNode& node, bool hexadecimal)
{
    // IsInt64 is tested before IsUint64, so a value that fits both reads as signed; only values
    // above INT64_MAX reach the unsigned branch.
    if (node.IsInt64())
        return node.GetInt64();
    if (node.IsUint64())
        return int64_t(node.GetUint64());
    if (node.IsDouble())
        return DoubleToInt64(node.GetDouble());
    // Without the hexadecimal flag a string gives 0, whatever its text.
    if (hexadecimal && node.IsString())
    {
        int64_t value = 0;
        HexToBytes8(node, &value);
        return value;
    }
    return 0;
}

uint64_t JSONNodeToUInt64(const JSONNode& node, bool hexadecimal)
{
    // Here the unsigned kind is tested first. A negative int64 wraps modulo 2^64, so -5 gives 2^64
    // - 5.
    if (node.IsUint64())
        return node.GetUint64();
    if (node.IsInt64())
        return uint64_t(node.GetInt64());
    if (node.IsDouble())
        return DoubleToUInt64(node.GetDouble());
    if (hexadecimal && node.IsString())
    {
        uint64_t value = 0;
        HexToBytes8(node, &value);
        return value;
    }
    return 0;
}

float JSONNodeToFloat(const JSONNode& node)
{
    if (node.IsNumber())
    {
        // NaN fails both comparisons below and narrows to NaN; 1e39 and -1e300 become signed
        // infinities.
        const double value = JSONValue::GetDouble(node);
        // Out of float range the conversion is undefined: say what it means.
        if (value > double(FLT_MAX))
            return INFINITY;
        if (value < -double(FLT_MAX))
            return -INFINITY;
        return float(value);
    }
    if (node.IsString())
        return StringToFloat(node.GetString());
    return 0.0f;
}

double JSONNodeToDouble(const JSONNode& node)
{
    if (node.IsNumber())
        return JSONValue::GetDouble(node);
    // The string is parsed at single precision and then widened, so "0.1" yields double(0.1f), not
    // 0.1.
    if (node.IsString())
        return double(StringToFloat(node.GetString()));
    return 0.0;
}

bool JSONNodeToBool(const JSONNode& node)
{
    if (node.IsBool())
        return node.GetBool();
    // Any other string, such as "yes", gives false.
    if (node.IsString())
        return strcasecmp(node.GetString(), "true") == 0;
    // NaN compares unequal to 0 and therefore reads as true.
    if (node.IsNumber())
        return JSONValue::GetDouble(node) != 0.0;
    return false;
}

void JSONNodeToString(const JSONNode& node, core::string& text)
{
    if (node.IsString())
    {
        text.assign(node.GetString(), strnlen(node.GetString(), node.GetStringLength()));
        return;
    }
    if (node.IsBool())
    {
        text = node.GetBool() ? "true" : "false";
        return;
    }
    if (!node.IsNumber())
    {
        text.clear();
        return;
    }
    // "%f" of -DBL_MAX is 317 characters.
    char digits[330];
    int length;
    // A non-negative integer satisfies several of these checks; the first match wins, and every
    // branch prints the same digits for it. Only a non-integer falls through to "%f", which prints
    // six decimals, as in 1.5 giving "1.500000".
    if (node.IsInt())
        length = snprintf(digits, sizeof(digits), "%i", node.GetInt());
    else if (node.IsUint())
        length = snprintf(digits, sizeof(digits), "%u", node.GetUint());
    else if (node.IsInt64())
        length = snprintf(digits, sizeof(digits), "%lli", static_cast<long long>(node.GetInt64()));
    else if (node.IsUint64())
        length = snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(node.GetUint64()));
    else
        length = snprintf(digits, sizeof(digits), "%f", node.GetDouble());
    // A negative snprintf result leaves the text empty instead of being used as a length.
    text.assign(digits, length > 0 ? size_t(length) : 0);
}

// --- Value readers -------------------------------------------------------------

void JSONReadValue(JSONRead& reader, int8_t& value) { value = int8_t(uint8_t(uint32_t(JSONNodeToInt32(*reader.GetCurrentNode())))); }
void JSONReadValue(JSONRead& reader, int16_t& value) { value = int16_t(uint16_t(uint32_t(JSONNodeToInt32(*reader.GetCurrentNode())))); }
void JSONReadValue(JSONRead& reader, int32_t& value) { value = JSONNodeToInt32(*reader.GetCurrentNode()); }
void JSONReadValue(JSONRead& reader, uint16_t& value) { value = uint16_t(JSONNodeToUInt32(*reader.GetCurrentNode())); }
void JSONReadValue(JSONRead& reader, uint32_t& value) { value = JSONNodeToUInt32(*reader.GetCurrentNode()); }
void JSONReadValue(JSONRead& reader, float& value) { value = JSONNodeToFloat(*reader.GetCurrentNode()); }
void JSONReadValue(JSONRead& reader, double& value) { value = JSONNodeToDouble(*reader.GetCurrentNode()); }
void JSONReadValue(JSONRead& reader, bool& value) { value = JSONNodeToBool(*reader.GetCurrentNode()); }
void JSONReadValue(JSONRead& reader, core::string& value) { JSONNodeToString(*reader.GetCurrentNode(), value); }

void JSONReadValue(JSONRead& reader, uint8_t& value)
{
    const JSONNode& node = *reader.GetCurrentNode();
    // Without kJSONMetaBoolean a byte is an ordinary 8-bit integer: 300 gives 44, and true gives
    // 0.
    if ((reader.GetMetaFlags() & kJSONMetaBoolean) == 0)
    {
        value = uint8_t(JSONNodeToUInt32(node));
        return;
    }
    // A boolean field holds exactly 0 or 1, whatever kind the member has.
    value = node.IsBool() ? (node.GetBool() ? 1 : 0) : (JSONNodeToUInt32(node) != 0 ? 1 : 0);
}

void JSONReadValue(JSONRead& reader, int64_t& value)
{
    // The flag is read from the VersionEntry stack, so a kJSONMetaHex64 mark on an array member
    // also reaches its elements.
    value = JSONNodeToInt64(*reader.GetCurrentNode(), (reader.GetMetaFlags() & kJSONMetaHex64) != 0);
}

void JSONReadValue(JSONRead& reader, uint64_t& value)
{
    value = JSONNodeToUInt64(*reader.GetCurrentNode(), (reader.GetMetaFlags() & kJSONMetaHex64) != 0);
}

// --- The reader ------------------------------------------------------------------

JSONRead::JSONRead(const char* text, uint32_t options, bool inPlace)
    : m_Options(options)
    , m_CurrentTypeVersion(0)
    , m_CurrentTypeName(nullptr)
    , m_DidReadLastProperty(false)
    , m_CurrentNode(nullptr)
    , m_Versions(kJSONStackReserve)
    , m_Parents(kJSONStackReserve)
    , m_ElementCounter(0)
    , m_Indices(kMemTempAlloc)
    , m_Allocator(kJSONPoolChunkBytes, &m_BlockSource)
    , m_Document(&m_Allocator, kJSONParserStackBytes, &m_BlockSource)
{
    // This base entry ensures m_Versions.Top() exists before any member is entered, for
    // GetMetaFlags and TransferSerializedVersion at the root.
    m_Versions.Push(VersionEntry{ -1, 0 });
    if (text != nullptr)
    {
        if (inPlace)
            m_Document.ParseInsitu<kParseFlags | rapidjson::kParseInsituFlag>(const_cast<char*>(text));
        else
            m_Document.Parse<kParseFlags>(text);
        // Any parse error, including text after the root value, leaves a null root. IsParsed is
        // then false, and TransferMember, which needs an object, reads nothing; nothing is logged.
        if (m_Document.HasParseError())
            m_Document.SetNull();
    }
    m_CurrentNode = &m_Document;
}

struct JSONRead::MemberIndex
{
    MemberIndex() : node(nullptr), slots(kMemTempAlloc), mask(0) {}

    const JSONNode* node;
    // Member index + 1 per slot; 0 is empty.
    dynamic_array<uint32_t> slots;
    // The slot count is a power of two, so ANDing with this mask wraps a probe position.
    uint32_t mask;
};

namespace
{
// Each byte is XORed in and the result multiplied by a fixed constant, starting from a fixed seed.
// The length is explicit, so names need no terminator.
uint32_t HashName(const char* name, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ uint8_t(name[i])) * 16777619u;
    return hash;
}

// Lengths are compared first, so a prefix such as "othe" never matches "other".
bool SameName(const JSONNode& name, const char* text, size_t length)
{
    return name.GetStringLength() == length && memcmp(name.GetString(), text, length) == 0;
}
}

// The pool frees the nodes in one sweep, without visiting them.
JSONRead::~JSONRead()
{
    // Each MemberIndex was created by IndexOf in kMemTempAlloc and is released with the matching
    // macro here.
    for (MemberIndex* index : m_Indices)
        MIRUX_DELETE(index, kMemTempAlloc);
}

void JSONRead::ReportUnexpectedNodeType()
{
    ErrorString("Unexpected node type.");
}

const JSONRead::MemberIndex& JSONRead::IndexOf(const JSONNode& object)
{
    // Tables are found by the object's address through a linear scan, so each large object is
    // indexed once per reader and reused by later lookups.
    for (MemberIndex* index : m_Indices)
    {
        if (index->node == &object)
            return *index;
    }
    MemberIndex* index = MIRUX_NEW(MemberIndex, kMemTempAlloc)();
    index->node = &object;
    // The size is the smallest power of two that is at least 64 and at least twice the member
    // count. That keeps the table at most half full, so a probe always reaches an empty slot; 1003
    // members give 2048 slots and mask 2047.
    uint32_t size = 64;
    while (size < object.MemberCount() * 2u)
        size *= 2;
    index->slots.resize_initialized(size, 0);
    index->mask = size - 1;
    const JSONNode::Member* members = &*object.MemberBegin();
    for (uint32_t i = 0; i < object.MemberCount(); ++i)
    {
        const JSONNode& name = members[i].name;
        // Linear probing: on a collision, move to the next slot, wrapping through the mask.
        for (uint32_t slot = HashName(name.GetString(), name.GetStringLength()) & index->mask;; slot = (slot + 1) & index->mask)
        {
            const uint32_t held = index->slots[slot];
            if (held == 0)
            {
                index->slots[slot] = i + 1;
                break;
            }
            // A later member of a name already held is never answered.
            if (SameName(members[held - 1].name, name.GetString(), name.GetStringLength()))
                break;
        }
    }
    m_Indices.push_back(index);
    return *index;
}

const JSONNode* JSONRead::ExactMember(const JSONNode& node, const char* name, size_t length)
{
    if (node.IsObject())
    {
        // Below kIndexedMemberCount (32) members, a front-to-back walk is used instead of building
        // a table; both paths answer the first member of a name.
        if (node.MemberCount() < kIndexedMemberCount)
        {
            for (JSONNode::ConstMemberIterator member = node.MemberBegin(); member != node.MemberEnd(); ++member)
            {
                if (SameName(member->name, name, length))
                    return &member->value;
            }
            return nullptr;
        }
        const MemberIndex& index = IndexOf(node);
        const JSONNode::Member* members = &*node.MemberBegin();
        // Probes from the name's hash until it reaches an empty slot (absent) or a match.
        for (uint32_t slot = HashName(name, length) & index.mask;; slot = (slot + 1) & index.mask)
        {
            const uint32_t held = index.slots[slot];
            if (held == 0)
                return nullptr;
            if (SameName(members[held - 1].name, name, length))
                return &members[held - 1].value;
        }
    }
    if (node.IsArray())
    {
        // On an array the name is ignored: m_ElementCounter hands out successive elements and
        // returns null past the end.
        if (m_ElementCounter >= node.Size())
            return nullptr;
        return &node[m_ElementCounter++];
    }
    return nullptr;
}

const JSONNode* JSONRead::GetMember(const char* name)
{
    if (m_CurrentNode == nullptr || name == nullptr)
        return nullptr;
    // Exact lookup only; unlike FindMember, former names are not tried.
    return ExactMember(*m_CurrentNode, name, strlen(name));
}

const JSONNode* JSONRead::FindMember(const JSONNode& node, const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (const JSONNode* found = ExactMember(node, name, strlen(name)))
        return found;
    const RenamedFieldRegistry* renames = RenamedFieldRegistry::Get();
    // Renames are keyed by the type whose member is sought. TransferMember calls this before
    // switching m_CurrentTypeName to the member's own type, so at the root, where the type name is
    // null, no rename applies.
    if (m_CurrentTypeName == nullptr || renames == nullptr)
        return nullptr;
    const RenamedFieldRegistry::FormerNames* former = renames->FindFormerNames(m_CurrentTypeName, name);
    if (former == nullptr)
        return nullptr;
    // Former names are tried in the order the registry returns them, and the first one present
    // wins.
    for (const char* oldName : *former)
    {
        if (const JSONNode* found = ExactMember(node, oldName, strlen(oldName)))
            return found;
    }
    return nullptr;
}

int JSONRead::TransferSerializedVersion()
{
    // Each TransferMember and each array element pushes a fresh entry with version -1, so the
    // lookup runs at most once per entry and later calls return the cached value.
    VersionEntry& top = m_Versions.Top();
    if (top.version != -1)
        return top.version;
    static const char kName[] = "serializedVersion";
    // sizeof(kName) - 1 excludes the terminator. The current node is searched only when it is an
    // object.
    const JSONNode* found = m_CurrentNode != nullptr && m_CurrentNode->IsObject() ? ExactMember(*m_CurrentNode, kName, sizeof(kName) - 1) : nullptr;
    // Outer nodes are then searched, innermost first, until one holds the member.
    for (size_t i = m_Parents.Size(); found == nullptr && i > 0; --i)
    {
        const JSONNode* parent = m_Parents[i - 1];
        if (parent != nullptr && parent->IsObject())
            found = ExactMember(*parent, kName, sizeof(kName) - 1);
    }
    int32_t version = 1;
    // Any kind that JSONNodeToInt32 takes is accepted: "2" gives 2, and 3.7 gives 3.
    if (found != nullptr)
        version = JSONNodeToInt32(*found);
    top.version = version;
    return version;
}
