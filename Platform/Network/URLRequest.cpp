/*
 * Holds a request's method, ordered header fields, shared body and timeout, and checks the method
 * and header text before storing them. The header-list helpers compare names without regard to
 * ASCII case; responses use the same URLHeaderFields list through FindURLHeaderField.
 */
#include "Platform/Network/URLRequest.h"

#include <cstring>

static char URLRequestLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Names of different lengths can never match, so the sizes are compared before any character is.
bool URLHeaderNamesEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (URLRequestLowerASCII(a[i]) != URLRequestLowerASCII(b[i]))
            return false;
    }
    return true;
}

const std::string* FindURLHeaderField(const URLHeaderFields& fields, const std::string& name)
{
    for (const auto& field : fields)
    {
        // The first match wins, so with duplicate names only the earliest value is returned.
        if (URLHeaderNamesEqual(field.first, name))
            return &field.second;
    }
    return nullptr;
}

// Example: setting "a" to "9" in [("A","1"),("b","2"),("a","3")] turns the first field into
// ("A","9"), keeping its spelling, and erases the third, giving [("A","9"),("b","2")].
void SetURLHeaderField(URLHeaderFields& fields, const std::string& name, const std::string& value)
{
    bool replaced = false;
    for (auto it = fields.begin(); it != fields.end();)
    {
        if (URLHeaderNamesEqual(it->first, name))
        {
            if (replaced)
            {
                // erase returns the next element, so the increment below must be skipped.
                it = fields.erase(it);
                continue;
            }
            it->second = value;
            replaced = true;
        }
        ++it;
    }
    if (!replaced)
        fields.emplace_back(name, value);
}

void RemoveURLHeaderField(URLHeaderFields& fields, const std::string& name)
{
    for (auto it = fields.begin(); it != fields.end();)
    {
        if (URLHeaderNamesEqual(it->first, name))
            it = fields.erase(it);
        else
            ++it;
    }
}

// The token characters of HTTP: what a method and a header name may hold.
static bool IsURLRequestTokenChar(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // The c != 0 test is needed because strchr finds the string's own terminator when it is asked
    // for 0.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

static bool IsURLRequestToken(const std::string& text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
    {
        if (!IsURLRequestTokenChar(c))
            return false;
    }
    return true;
}

bool URLRequest::IsValidHTTPMethod(const std::string& method)
{
    return IsURLRequestToken(method);
}

bool URLRequest::IsValidHTTPHeaderName(const std::string& name)
{
    return IsURLRequestToken(name);
}

bool URLRequest::IsValidHTTPHeaderValue(const std::string& value)
{
    for (unsigned char c : value)
    {
        // Carriage return, line feed, tab, the other control characters and DEL are refused. Bytes
        // from 0x80 upward pass, so UTF-8 text is kept.
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool URLRequest::SetHTTPMethod(const std::string& method)
{
    if (!IsValidHTTPMethod(method))
        return false;
    m_Method = method;
    return true;
}

bool URLRequest::SetValueForHTTPHeaderField(const std::string& value, const std::string& name)
{
    if (!IsValidHTTPHeaderName(name) || !IsValidHTTPHeaderValue(value))
        return false;
    SetURLHeaderField(m_Headers, name, value);
    return true;
}

void URLRequest::SetHTTPBody(const void* bytes, size_t length)
{
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    // A null pointer or a zero length clears the body instead of storing an empty vector.
    if (begin == nullptr || length == 0)
    {
        m_Body.reset();
        return;
    }
    // Each call makes a new vector, so copies of the request made earlier keep the old body.
    m_Body = std::make_shared<const std::vector<uint8_t> >(begin, begin + length);
}

const std::vector<uint8_t>& URLRequest::GetHTTPBody() const
{
    // The static empty vector lets the getter return a reference even when there is no body.
    static const std::vector<uint8_t> empty;
    return m_Body ? *m_Body : empty;
}
