// A response of the URL-connection layer: an HTTP response (status, header
// fields in arrival order, duplicates joined with ", ") or the plain response
// of a file URL, which has no status and no header fields.
//
// Threading: a plain value.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Network/URLRequest.h"

struct URLResponse
{
    std::string url;
    bool isHTTP = false;
    int statusCode = 0;
    URLHeaderFields headerFields;
    // -1 when the response gives no length.
    int64_t expectedContentLength = -1;

    const std::string* ValueForHTTPHeaderField(const std::string& name) const { return FindURLHeaderField(headerFields, name); }

    // The reason phrase of an HTTP status, "Unknown Status" for a code
    // without one.
    static const char* LocalizedStringForStatusCode(int statusCode);
};
