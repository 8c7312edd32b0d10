/*
 * Turns the "programs" JSON of a description into per-platform program blobs and back again. When
 * building, ReadDataToolShaderPrograms encodes each entry with EncodeProgramEntry as little-endian
 * words and length-prefixed strings padded to 4 bytes, then puts a table of the entry count and
 * (offset, size) pairs in front. FillShaderPlatformFields LZ4-compresses each blob and appends its
 * platform, offset, compressed size and raw size to four array fields, and the concatenated bytes
 * to the fifth. TakeShaderPlatformFields reverses this for a dump, accepting only the layout
 * written here, and empties the fields once they decode. Relative "codeFile" paths depend on
 * SetDataToolProgramFolder being called first.
 */
#include "DataToolShaderPrograms.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Compression/Compression.h"
#include "Runtime/Compression/Lz4Compressor.h"
#include "Runtime/Shaders/ShaderBlobEntry.h"

namespace
{
// The order is fixed: FindPlatformFields fills indices in this order, and Fill and Take treat 0 as
// platform, 1 as offset, 2 as compressed length, 3 as decompressed length and 4 as the byte array.
const char* const kShaderPlatformFieldNames[5] = { "platforms", "offsets", "compressedLengths", "decompressedLengths", "compressedBlob" };
// 64 << 20 bytes is 64 MiB, the limit named in ReadCodeFile's error.
const size_t kMaxProgramCodeFile = 64u << 20;

std::string s_ProgramFolder;

// Writes little-endian, so 0x01020304 appends 04 03 02 01.
void ProgramAppendWord(std::vector<uint8_t>& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(word >> (8 * i)));
}

// Writes a length word, the raw bytes, then zeros up to a multiple of 4. Since everything else
// written is whole words, the padding belongs to this string alone: "abcde" takes 4 + 5 + 3 = 12
// bytes.
void ProgramAppendBytes(std::vector<uint8_t>& out, const std::string& bytes)
{
    ProgramAppendWord(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// A missing member gives the fallback and succeeds. The accepted range runs from INT32_MIN to
// UINT32_MAX, so signed and unsigned 32-bit values both pass and are later cast to uint32_t; -1 is
// written as FFFFFFFF.
bool ProgramInt(const rapidjson::Value& object, const char* name, int64_t& value, std::string& error, int64_t fallback = 0)
{
    rapidjson::Value::ConstMemberIterator member = object.FindMember(name);
    if (member == object.MemberEnd())
    {
        value = fallback;
        return true;
    }
    if (member->value.IsInt64())
        value = member->value.GetInt64();
    else if (member->value.IsUint64())
        value = int64_t(member->value.GetUint64());
    else
    {
        error = std::string("\"") + name + "\" is a number";
        return false;
    }
    if (value < INT32_MIN || value > int64_t(UINT32_MAX))
    {
        error = std::string("\"") + name + "\" does not fit 32 bits";
        return false;
    }
    return true;
}

// A missing member reads as empty text, so an absent member and "" look the same to callers.
bool ProgramText(const rapidjson::Value& object, const char* name, std::string& text, std::string& error)
{
    rapidjson::Value::ConstMemberIterator member = object.FindMember(name);
    if (member == object.MemberEnd())
    {
        text.clear();
        return true;
    }
    if (!member->value.IsString())
    {
        error = std::string("\"") + name + "\" is a text";
        return false;
    }
    text.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

// Returns null both when the member is missing (ok untouched) and when it is not an array (ok set
// false), so callers must test ok and not the pointer. ok is never set back to true, so an earlier
// failure survives later calls.
const rapidjson::Value* ProgramList(const rapidjson::Value& object, const char* name, std::string& error, bool& ok)
{
    rapidjson::Value::ConstMemberIterator member = object.FindMember(name);
    if (member == object.MemberEnd())
        return nullptr;
    if (!member->value.IsArray())
    {
        error = std::string("\"") + name + "\" is an array";
        ok = false;
        return nullptr;
    }
    return &member->value;
}

bool ReadCodeFile(const std::string& name, std::string& code, std::string& error)
{
    // A name that is empty, starts with '/', or meets no folder is used as given; any other name
    // is joined to the description's folder.
    const std::string path = name.empty() || name[0] == '/' || s_ProgramFolder.empty() ? name : s_ProgramFolder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        error = "cannot read \"codeFile\" " + path;
        return false;
    }
    code.clear();
    char buffer[4096];
    size_t got;
    // The size is tested before each append, so a file of exactly 64 MiB passes, while one byte
    // more is still appended and then rejected by the check below.
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && code.size() <= kMaxProgramCodeFile)
        code.append(buffer, got);
    std::fclose(file);
    if (code.size() > kMaxProgramCodeFile)
    {
        error = "\"codeFile\" " + path + " is larger than 64 MiB";
        return false;
    }
    return true;
}

// One JSON entry as the entry layout of the program blob.
bool EncodeProgramEntry(const rapidjson::Value& entry, std::vector<uint8_t>& out, std::string& error)
{
    if (!entry.IsObject())
    {
        error = "a program entry is an object";
        return false;
    }
    // Any member outside this list is an error, so a misspelled key such as "keyword" fails
    // instead of being dropped.
    for (rapidjson::Value::ConstMemberIterator m = entry.MemberBegin(); m != entry.MemberEnd(); ++m)
    {
        static const char* const known[] = { "type", "keywords", "code", "codeFile", "sourceMap", "channels", "groups", "bindings" };
        bool found = false;
        for (const char* k : known)
            found = found || std::strcmp(k, m->name.GetString()) == 0;
        if (!found)
        {
            error = std::string("unknown program member \"") + m->name.GetString() + "\"";
            return false;
        }
    }
    int64_t type, sourceMap;
    std::string code, codeFile;
    if (!ProgramInt(entry, "type", type, error) || !ProgramInt(entry, "sourceMap", sourceMap, error)
        || !ProgramText(entry, "code", code, error) || !ProgramText(entry, "codeFile", codeFile, error))
        return false;
    // Only a non-empty "codeFile" counts: "codeFile": "" next to "code" is accepted and the inline
    // code is used.
    if (!codeFile.empty())
    {
        if (entry.HasMember("code"))
        {
            error = "a program has \"code\" or \"codeFile\", not both";
            return false;
        }
        if (!ReadCodeFile(codeFile, code, error))
            return false;
    }
    // All four lists are looked up before ok is tested; error then holds the message of the last
    // one that failed.
    bool ok = true;
    const rapidjson::Value* keywords = ProgramList(entry, "keywords", error, ok);
    const rapidjson::Value* channels = ProgramList(entry, "channels", error, ok);
    const rapidjson::Value* groups = ProgramList(entry, "groups", error, ok);
    const rapidjson::Value* bindings = ProgramList(entry, "bindings", error, ok);
    if (!ok)
        return false;

    // The entry layout is magic, type, four zero words, keywords, code, sourceMap, channels,
    // groups and bindings; DecodeProgramEntry reads them in the same order.
    out.clear();
    ProgramAppendWord(out, kShaderBlobEntryMagic);
    ProgramAppendWord(out, uint32_t(type));
    // Reserved words are always zero, and the decoder rejects any other value.
    for (int i = 0; i < 4; ++i)
        ProgramAppendWord(out, 0);
    ProgramAppendWord(out, keywords != nullptr ? keywords->Size() : 0);
    if (keywords != nullptr)
        for (const rapidjson::Value& keyword : keywords->GetArray())
        {
            if (!keyword.IsString())
            {
                error = "\"keywords\" holds texts";
                return false;
            }
            ProgramAppendBytes(out, std::string(keyword.GetString(), keyword.GetStringLength()));
        }
    ProgramAppendBytes(out, code);
    ProgramAppendWord(out, uint32_t(sourceMap));
    ProgramAppendWord(out, channels != nullptr ? channels->Size() : 0);
    if (channels != nullptr)
        for (const rapidjson::Value& pair : channels->GetArray())
        {
            // Each value must fit an int and is written as its 32-bit two's-complement pattern.
            if (!pair.IsArray() || pair.Size() != 2 || !pair[0].IsInt() || !pair[1].IsInt())
            {
                error = "\"channels\" holds [source, target] pairs";
                return false;
            }
            ProgramAppendWord(out, uint32_t(pair[0].GetInt()));
            ProgramAppendWord(out, uint32_t(pair[1].GetInt()));
        }
    ProgramAppendWord(out, groups != nullptr ? groups->Size() : 0);
    if (groups != nullptr)
        for (const rapidjson::Value& group : groups->GetArray())
        {
            std::string name;
            int64_t size;
            // The helpers set their own message, so the generic text is supplied only when none
            // was set, i.e. when the group is not an object.
            if (!group.IsObject() || !ProgramText(group, "name", name, error) || !ProgramInt(group, "size", size, error))
            {
                if (error.empty())
                    error = "a group is an object";
                return false;
            }
            const rapidjson::Value* parameters = ProgramList(group, "parameters", error, ok);
            if (!ok)
                return false;
            ProgramAppendBytes(out, name);
            ProgramAppendWord(out, uint32_t(size));
            ProgramAppendWord(out, parameters != nullptr ? parameters->Size() : 0);
            if (parameters != nullptr)
                for (const rapidjson::Value& p : parameters->GetArray())
                {
                    std::string pname;
                    int64_t ptype, rows, columns, arraySize, index;
                    // rows default to 1 and columns to 4 when absent; the other numbers default to
                    // 0.
                    if (!p.IsObject() || !ProgramText(p, "name", pname, error) || !ProgramInt(p, "type", ptype, error) || !ProgramInt(p, "rows", rows, error, 1)
                        || !ProgramInt(p, "columns", columns, error, 4) || !ProgramInt(p, "arraySize", arraySize, error) || !ProgramInt(p, "index", index, error))
                    {
                        if (error.empty())
                            error = "a parameter is an object";
                        return false;
                    }
                    rapidjson::Value::ConstMemberIterator matrix = p.FindMember("matrix");
                    // Only a boolean true counts as a matrix; any other value, or no member,
                    // writes 0.
                    const bool isMatrix = matrix != p.MemberEnd() && matrix->value.IsBool() && matrix->value.GetBool();
                    ProgramAppendBytes(out, pname);
                    ProgramAppendWord(out, uint32_t(ptype));
                    ProgramAppendWord(out, uint32_t(rows));
                    ProgramAppendWord(out, uint32_t(columns));
                    ProgramAppendWord(out, isMatrix ? 1u : 0u);
                    ProgramAppendWord(out, uint32_t(arraySize));
                    ProgramAppendWord(out, uint32_t(index));
                }
        }
    ProgramAppendWord(out, bindings != nullptr ? bindings->Size() : 0);
    if (bindings != nullptr)
        for (const rapidjson::Value& b : bindings->GetArray())
        {
            std::string name;
            int64_t kind, index, extra;
            if (!b.IsObject() || !ProgramText(b, "name", name, error) || !ProgramInt(b, "kind", kind, error) || !ProgramInt(b, "index", index, error)
                || !ProgramInt(b, "extra", extra, error))
            {
                if (error.empty())
                    error = "a binding is an object";
                return false;
            }
            ProgramAppendBytes(out, name);
            ProgramAppendWord(out, uint32_t(kind));
            ProgramAppendWord(out, uint32_t(index));
            ProgramAppendWord(out, uint32_t(extra));
        }
    return true;
}

// The reverse, for the dump: every count and length checked against the entry.
class ProgramEntryDecoder
{
public:
    ProgramEntryDecoder(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Word(uint32_t& value)
    {
        // m_At never passes m_Size, so this subtraction cannot wrap.
        if (m_Size - m_At < 4)
            return false;
        value = uint32_t(m_Data[m_At]) | (uint32_t(m_Data[m_At + 1]) << 8) | (uint32_t(m_Data[m_At + 2]) << 16) | (uint32_t(m_Data[m_At + 3]) << 24);
        m_At += 4;
        return true;
    }
    bool Bytes(std::string& bytes)
    {
        uint32_t length;
        if (!Word(length))
            return false;
        // Rounds the length up to a multiple of 4 in 64 bits, so a length near UINT32_MAX cannot
        // wrap; length 5 uses 8 bytes, and the padding must also lie inside the entry, though its
        // bytes are not checked.
        const uint64_t padded = (uint64_t(length) + 3u) & ~uint64_t(3);
        if (padded > m_Size - m_At)
            return false;
        bytes.assign(reinterpret_cast<const char*>(m_Data + m_At), length);
        m_At += size_t(padded);
        return true;
    }
    bool AtEnd() const { return m_At == m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

// Words are shown as signed 32-bit, so FFFFFFFF dumps as -1, which ProgramInt accepts and casts
// back to the same bits.
JsonText SignedWord(uint32_t word)
{
    return JsonText::Integer(int32_t(word));
}

bool DecodeProgramEntry(const uint8_t* data, size_t size, JsonText& entry)
{
    ProgramEntryDecoder in(data, size);
    uint32_t magic, type, unused, count;
    if (!in.Word(magic) || magic != kShaderBlobEntryMagic || !in.Word(type))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!in.Word(unused) || unused != 0)
            return false;   // the tool writes zeros; anything else would not build back
    entry = JsonText::Object();
    entry.Set("type", SignedWord(type));
    JsonText keywords = JsonText::Array();
    if (!in.Word(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string keyword;
        if (!in.Bytes(keyword))
            return false;
        keywords.Add(JsonText::String(keyword));
    }
    entry.Set("keywords", std::move(keywords));
    std::string code;
    uint32_t sourceMap;
    if (!in.Bytes(code) || !in.Word(sourceMap))
        return false;
    entry.Set("code", JsonText::String(code));
    entry.Set("sourceMap", SignedWord(sourceMap));
    JsonText channels = JsonText::Array();
    if (!in.Word(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t source, target;
        if (!in.Word(source) || !in.Word(target))
            return false;
        JsonText pair = JsonText::Array();
        pair.Add(SignedWord(source));
        pair.Add(SignedWord(target));
        channels.Add(std::move(pair));
    }
    entry.Set("channels", std::move(channels));
    JsonText groups = JsonText::Array();
    if (!in.Word(count))
        return false;
    for (uint32_t g = 0; g < count; ++g)
    {
        std::string name;
        uint32_t groupSize, parameterCount;
        if (!in.Bytes(name) || !in.Word(groupSize) || !in.Word(parameterCount))
            return false;
        JsonText group = JsonText::Object();
        group.Set("name", JsonText::String(name));
        group.Set("size", SignedWord(groupSize));
        JsonText parameters = JsonText::Array();
        for (uint32_t p = 0; p < parameterCount; ++p)
        {
            std::string pname;
            uint32_t ptype, rows, columns, isMatrix, arraySize, index;
            if (!in.Bytes(pname) || !in.Word(ptype) || !in.Word(rows) || !in.Word(columns) || !in.Word(isMatrix) || !in.Word(arraySize) || !in.Word(index) || isMatrix > 1)
                return false;
            JsonText parameter = JsonText::Object();
            parameter.Set("name", JsonText::String(pname));
            parameter.Set("type", SignedWord(ptype));
            parameter.Set("rows", SignedWord(rows));
            parameter.Set("columns", SignedWord(columns));
            parameter.Set("matrix", JsonText::Bool(isMatrix != 0));
            parameter.Set("arraySize", SignedWord(arraySize));
            parameter.Set("index", SignedWord(index));
            parameters.Add(std::move(parameter));
        }
        group.Set("parameters", std::move(parameters));
        groups.Add(std::move(group));
    }
    entry.Set("groups", std::move(groups));
    JsonText bindings = JsonText::Array();
    if (!in.Word(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string name;
        uint32_t kind, index, extra;
        if (!in.Bytes(name) || !in.Word(kind) || !in.Word(index) || !in.Word(extra))
            return false;
        JsonText binding = JsonText::Object();
        binding.Set("name", JsonText::String(name));
        binding.Set("kind", SignedWord(kind));
        binding.Set("index", SignedWord(index));
        // Only "extra" is shown unsigned, so a value like 4294967042 stays as written instead of
        // becoming negative.
        binding.Set("extra", JsonText::Unsigned(extra));
        bindings.Add(std::move(binding));
    }
    entry.Set("bindings", std::move(bindings));
    // Bytes after the bindings fail the decode, since a rebuild would not write them.
    return in.AtEnd();
}

// Indices of the five platform fields among the root's children; false when
// the tree lacks one.
bool FindPlatformFields(const TypeTreeIterator& root, size_t indices[5])
{
    // position counts every child. A name that appears twice pushes found past 5, so the tree is
    // refused.
    size_t found = 0;
    size_t position = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next(), ++position)
        for (int f = 0; f < 5; ++f)
            if (std::strcmp(child.Name(), kShaderPlatformFieldNames[f]) == 0)
            {
                indices[f] = position;
                ++found;
            }
    return found == 5;
}

FieldValue UnsignedItem(uint64_t value)
{
    FieldValue item;
    item.kind = FieldValue::kUnsigned;
    item.unsignedInteger = value;
    return item;
}
}

void SetDataToolProgramFolder(const std::string& folder)
{
    s_ProgramFolder = folder;
}

bool ReadDataToolShaderPrograms(const rapidjson::Value& value, DataToolShaderPrograms& programs, std::string& error)
{
    if (!value.IsObject())
    {
        error = "\"programs\" is an object of platform numbers and their programs";
        return false;
    }
    for (rapidjson::Value::ConstMemberIterator platform = value.MemberBegin(); platform != value.MemberEnd(); ++platform)
    {
        const std::string key(platform->name.GetString(), platform->name.GetStringLength());
        char* end = nullptr;
        // The whole key must parse as a decimal number no larger than UINT32_MAX: "9" passes,
        // while "9a" and "" fail.
        const unsigned long number = std::strtoul(key.c_str(), &end, 10);
        if (key.empty() || end == nullptr || *end != '\0' || number > UINT32_MAX || !platform->value.IsArray())
        {
            error = "\"programs\" maps a platform number to an array of programs, not \"" + key + "\"";
            return false;
        }
        // Every entry is encoded before the table is written, because the table needs their sizes.
        std::vector<std::vector<uint8_t> > entries;
        for (const rapidjson::Value& entry : platform->value.GetArray())
        {
            entries.emplace_back();
            if (!EncodeProgramEntry(entry, entries.back(), error))
            {
                error = "platform " + key + ": " + error;
                return false;
            }
        }
        std::vector<uint8_t> blob;
        ProgramAppendWord(blob, uint32_t(entries.size()));
        // Entries start after the count word and one (offset, size) pair per entry: two entries of
        // 40 and 24 bytes get offsets 20 and 60, in an 84-byte blob.
        uint64_t offset = 4 + 8 * uint64_t(entries.size());
        for (const std::vector<uint8_t>& entry : entries)
        {
            ProgramAppendWord(blob, uint32_t(offset));
            ProgramAppendWord(blob, uint32_t(entry.size()));
            offset += entry.size();
        }
        for (const std::vector<uint8_t>& entry : entries)
            blob.insert(blob.end(), entry.begin(), entry.end());
        // Platforms keep the member order of the JSON object.
        programs.emplace_back(uint32_t(number), std::move(blob));
    }
    return true;
}

bool FillShaderPlatformFields(const TypeTreeIterator& root, const DataToolShaderPrograms& programs, FieldValue& written, std::string& error)
{
    size_t indices[5];
    if (!FindPlatformFields(root, indices) || written.kind != FieldValue::kRecord)
    {
        error = "its tree has no platform fields";
        return false;
    }
    for (size_t index : indices)
        if (index >= written.items.size() || written.items[index].kind != FieldValue::kArray)
        {
            error = "its platform fields are not arrays";
            return false;
        }
    Lz4Compressor lz4;
    std::vector<uint8_t> compressed;
    for (const auto& platform : programs)
    {
        // The buffer is one byte larger than the bound; packedSize passes in the capacity and
        // comes back as the compressed length.
        std::vector<uint8_t> packed(size_t(lz4.GetMaxCompressedSize(platform.second.size())) + 1);
        size_t packedSize = packed.size();
        if (!lz4.Compress(platform.second.data(), platform.second.size(), packed.data(), &packedSize))
        {
            error = "platform " + std::to_string(platform.first) + ": its programs do not compress";
            return false;
        }
        written.items[indices[0]].items.push_back(UnsignedItem(platform.first));
        // The offset is where this platform's bytes begin in the shared buffer: compressed sizes
        // of 100 and 80 give offsets 0 and 100.
        written.items[indices[1]].items.push_back(UnsignedItem(compressed.size()));
        written.items[indices[2]].items.push_back(UnsignedItem(packedSize));
        written.items[indices[3]].items.push_back(UnsignedItem(platform.second.size()));
        compressed.insert(compressed.end(), packed.begin(), packed.begin() + packedSize);
    }
    // The shared buffer goes into the fifth field as one item per byte, after every platform is
    // compressed.
    for (uint8_t byte : compressed)
        written.items[indices[4]].items.push_back(UnsignedItem(byte));
    return true;
}

bool TakeShaderPlatformFields(const TypeTreeIterator& root, FieldValue& value, JsonText& programs, bool& any, std::string& error)
{
    any = false;
    size_t indices[5];
    if (!FindPlatformFields(root, indices) || value.kind != FieldValue::kRecord)
        return true;   // not a shader tree this tool knows: shown as it is
    for (size_t index : indices)
        if (index >= value.items.size() || value.items[index].kind != FieldValue::kArray)
            return true;
    std::vector<uint64_t> columns[4];
    for (int f = 0; f < 4; ++f)
        for (const FieldValue& item : value.items[indices[f]].items)
            columns[f].push_back(item.unsignedInteger);
    std::vector<uint8_t> compressed;
    for (const FieldValue& item : value.items[indices[4]].items)
        compressed.push_back(uint8_t(item.unsignedInteger));
    // With no platforms and no bytes there is nothing to take: any stays false and the empty
    // fields remain.
    if (columns[0].empty() && compressed.empty())
        return true;
    const size_t count = columns[0].size();
    if (columns[1].size() != count || columns[2].size() != count || columns[3].size() != count)
    {
        error = "its platform fields differ in length";
        return false;
    }
    IDecompressor* lz4 = CreateDecompressor(kCompressionLz4, kMemTempAlloc);
    programs = JsonText::Object();
    bool ok = lz4 != nullptr;
    uint64_t expectedOffset = 0;
    for (size_t i = 0; ok && i < count; ++i)
    {
        const uint64_t offset = columns[1][i], packedSize = columns[2][i], size = columns[3][i];
        // Only slices laid out as the tool lays them build back to the same bytes.
        if (offset != expectedOffset || offset + packedSize > compressed.size() || size > 255 * packedSize + 16)
        {
            error = "platform " + std::to_string(columns[0][i]) + ": its slice lies outside the compressed blob";
            ok = false;
            break;
        }
        expectedOffset = offset + packedSize;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        blob.resize_uninitialized(size_t(size));
        size_t source = size_t(packedSize), produced = size_t(size);
        if (!lz4->Decompress(compressed.data() + offset, &source, blob.data(), &produced) || produced != size)
        {
            error = "platform " + std::to_string(columns[0][i]) + ": its slice does not decompress";
            ok = false;
            break;
        }
        JsonText entries = JsonText::Array();
        // The entry count is read little-endian from the blob's first word. A blob shorter than a
        // word reads as 0 entries and then fails the end check, which expects 4.
        const uint32_t entryCount = blob.size() >= 4 ? uint32_t(blob[0]) | (uint32_t(blob[1]) << 8) | (uint32_t(blob[2]) << 16) | (uint32_t(blob[3]) << 24) : 0;
        uint64_t expectedEntry = 4 + 8 * uint64_t(entryCount);
        for (uint32_t e = 0; ok && e < entryCount; ++e)
        {
            const uint8_t* data = nullptr;
            size_t length = 0;
            JsonText entry = JsonText::Object();
            // Each entry must start right where the previous one ended, the first just past the
            // table, as ReadDataToolShaderPrograms lays them out.
            if (!GetProgramBlobEntry(blob, e, data, length) || uint64_t(data - blob.data()) != expectedEntry || !DecodeProgramEntry(data, length, entry))
            {
                error = "platform " + std::to_string(columns[0][i]) + ": program " + std::to_string(e) + " does not decode";
                ok = false;
                break;
            }
            expectedEntry += length;
            entries.Add(std::move(entry));
        }
        if (ok && expectedEntry != blob.size())
        {
            error = "platform " + std::to_string(columns[0][i]) + ": its blob holds bytes outside its programs";
            ok = false;
        }
        if (ok)
            programs.Set(std::to_string(columns[0][i]).c_str(), std::move(entries));
    }
    // Bytes after the last slice would be lost on a rebuild, so they fail the dump.
    if (ok && expectedOffset != compressed.size())
    {
        error = "the compressed blob holds bytes outside its slices";
        ok = false;
    }
    DestroyDecompressor(lz4, kMemTempAlloc);
    if (!ok)
        return false;
    // The fields are emptied only after every platform has decoded, so any failure returns with
    // value untouched.
    for (size_t index : indices)
        value.items[index].items.clear();
    any = true;
    return true;
}
