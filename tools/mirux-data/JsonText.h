// The data tool's JSON output: a document built member by member (members
// keep their order) and printed readably: a value whose text is short stays
// on one line, longer arrays of plain values are wrapped, everything else
// takes one line per member. Numbers are written so that they read back to
// the same value (floats with the fewest digits that give the same float),
// and NaN and the infinities as "NaN", "Infinity" and "-Infinity", which the
// tool's reader accepts. Texts are escaped as JSON requires; other bytes are
// written as they are, so a text reads back byte for byte.
//
// Threading: plain values, no shared state.
//
//   JsonText document = JsonText::Object();
//   document.Set("formatVersion", JsonText::Integer(17));
//   fputs(document.Print().c_str(), stdout);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class JsonText
{
public:
    static JsonText Integer(int64_t value);
    static JsonText Unsigned(uint64_t value);
    static JsonText Bool(bool value);
    static JsonText Float(float value);
    static JsonText Double(double value);
    static JsonText Null();
    static JsonText String(const char* bytes, size_t size);
    static JsonText String(const std::string& text) { return String(text.data(), text.size()); }
    static JsonText Array();
    static JsonText Object();

    // For arrays.
    JsonText& Add(JsonText item);
    // For objects.
    JsonText& Set(const char* key, JsonText value);

    // The document, ending with a line feed.
    std::string Print() const;

private:
    enum Kind
    {
        kScalar,
        kArray,
        kObject,
    };

    explicit JsonText(Kind kind) : m_Kind(kind) {}

    // The one-line form into `out`; false once it would pass `limit` bytes.
    bool AppendCompact(std::string& out, size_t limit) const;
    void AppendPretty(std::string& out, size_t indent) const;

    Kind m_Kind;
    // A scalar's text, JSON-ready.
    std::string m_Text;
    std::vector<JsonText> m_Items;
    // Object keys, JSON-ready, one per item.
    std::vector<std::string> m_Keys;
};
