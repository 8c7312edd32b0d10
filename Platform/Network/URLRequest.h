// A request of the URL-connection layer: the URL, the method, the header
// fields in the order they were set, the body and the idle timeout.
//
// The method and the header fields often come from scripts, so the setters
// refuse text that could split or forge a request line: a method that is not
// an HTTP token, a header name that is not a token, and a name or value that
// holds a carriage return, a line feed or any other control character.
//
// Threading: a plain value; copy it between threads.
//
//   URLRequest request("https://example.org/data");
//   if (!request.SetValueForHTTPHeaderField(value, "X-Token"))
//       ... refused ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string> > URLHeaderFields;

// Header names compare without regard to ASCII case.
bool URLHeaderNamesEqual(const std::string& a, const std::string& b);
// A field by name in an ordered field list; null when absent.
const std::string* FindURLHeaderField(const URLHeaderFields& fields, const std::string& name);
// Replaces the first field of that name or appends one; removes later copies.
void SetURLHeaderField(URLHeaderFields& fields, const std::string& name, const std::string& value);
void RemoveURLHeaderField(URLHeaderFields& fields, const std::string& name);

class URLRequest
{
public:
    // A timeout interval that never expires.
    static constexpr double kNoTimeout = 1e300;

    URLRequest() {}
    explicit URLRequest(const std::string& url) : m_URL(url) {}

    const std::string& GetURL() const { return m_URL; }
    void SetURL(const std::string& url) { m_URL = url; }

    const std::string& GetHTTPMethod() const { return m_Method; }
    // False, and the method is kept, when the text is not an HTTP token.
    bool SetHTTPMethod(const std::string& method);

    const URLHeaderFields& GetAllHTTPHeaderFields() const { return m_Headers; }
    // False, and nothing changes, when the name or the value is refused.
    bool SetValueForHTTPHeaderField(const std::string& value, const std::string& name);
    const std::string* ValueForHTTPHeaderField(const std::string& name) const { return FindURLHeaderField(m_Headers, name); }
    void RemoveHTTPHeaderField(const std::string& name) { RemoveURLHeaderField(m_Headers, name); }

    // The body is copied once, here; copies of the request share it.
    void SetHTTPBody(const void* bytes, size_t length);
    const std::vector<uint8_t>& GetHTTPBody() const;
    void ClearHTTPBody() { m_Body.reset(); }

    // Seconds without progress after which the connection fails with
    // kURLErrorTimedOut; kNoTimeout (or any value of a billion seconds or
    // more) never expires, 0 or less means the same.
    double GetTimeoutInterval() const { return m_TimeoutInterval; }
    void SetTimeoutInterval(double seconds) { m_TimeoutInterval = seconds; }

    static bool IsValidHTTPMethod(const std::string& method);
    static bool IsValidHTTPHeaderName(const std::string& name);
    static bool IsValidHTTPHeaderValue(const std::string& value);

private:
    std::string m_URL;
    std::string m_Method = "GET";
    URLHeaderFields m_Headers;
    // Never changed once set, so copies on other threads may read it.
    std::shared_ptr<const std::vector<uint8_t> > m_Body;
    double m_TimeoutInterval = 60.0;
};
