/*
 * Splits a URL into its parts with libcurl's URL parser and answers the origin and default-port
 * questions the layer asks of those parts. The scheme and host are lowered, the user and password
 * are percent-decoded, and the port, path, query and fragment are kept as written. ParseURLParts
 * fills a URLParts that EffectivePort, ComposeWithoutUserInfo and URLsHaveSameOrigin then read; no
 * state is kept between calls.
 */
#include "Platform/Network/URLParts.h"

#include <curl/curl.h>
#include <cstdlib>

// Only ASCII letters are lowered, on a copy, so the result does not depend on the C locale.
static std::string URLPartsLower(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// One part of a parsed handle; false when the URL has no such part.
static bool GetCurlURLPart(CURLU* handle, CURLUPart which, unsigned flags, std::string& out)
{
    // On failure `out` keeps its earlier value, so callers rely on the empty strings that
    // ParseURLParts sets up first.
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || text == nullptr)
        return false;
    out = text;
    curl_free(text);
    return true;
}

bool ParseURLParts(const std::string& text, URLParts& parts)
{
    // The reset comes first so that a failed parse never leaves behind parts of an earlier URL.
    parts = URLParts();
    CURLU* handle = curl_url();
    if (handle == nullptr)
        return false;
    // Keep the path as written: the request goes out for the URL the caller gave.
    bool ok = curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK
        && GetCurlURLPart(handle, CURLUPART_SCHEME, 0, parts.scheme);
    if (ok)
    {
        parts.scheme = URLPartsLower(parts.scheme);
        // Any other scheme, for example "ftp", fails the parse.
        ok = parts.scheme == "http" || parts.scheme == "https" || parts.scheme == "file";
    }
    if (ok)
    {
        // Present as written, even when it does not decode (a control
        // character): such a part still leaves the URL, its text stays empty.
        std::string raw;
        // The raw read only tests whether the part is present; the decoded read may still fail,
        // which leaves `user` empty while `hasUser` stays true.
        parts.hasUser = GetCurlURLPart(handle, CURLUPART_USER, 0, raw);
        if (parts.hasUser)
            GetCurlURLPart(handle, CURLUPART_USER, CURLU_URLDECODE, parts.user);
        parts.hasPassword = GetCurlURLPart(handle, CURLUPART_PASSWORD, 0, raw);
        if (parts.hasPassword)
            GetCurlURLPart(handle, CURLUPART_PASSWORD, CURLU_URLDECODE, parts.password);
        if (GetCurlURLPart(handle, CURLUPART_HOST, 0, parts.host))
            parts.host = URLPartsLower(parts.host);
        GetCurlURLPart(handle, CURLUPART_PORT, 0, parts.port);
        GetCurlURLPart(handle, CURLUPART_PATH, 0, parts.path);
        parts.hasQuery = GetCurlURLPart(handle, CURLUPART_QUERY, 0, parts.query);
        parts.hasFragment = GetCurlURLPart(handle, CURLUPART_FRAGMENT, 0, parts.fragment);
        // Only a file URL may lack a host; an http or https URL without one fails.
        ok = parts.scheme == "file" || !parts.host.empty();
    }
    curl_url_cleanup(handle);
    return ok;
}

int URLParts::EffectivePort() const
{
    if (!port.empty())
        return std::atoi(port.c_str());
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return 0;
}

std::string URLParts::ComposeWithoutUserInfo() const
{
    std::string text = scheme + "://" + host;
    if (!port.empty())
        text += ":" + port;
    text += path;
    if (hasQuery)
        text += "?" + query;
    if (hasFragment)
        text += "#" + fragment;
    return text;
}

bool IsFileURL(const std::string& text)
{
    return text.size() >= 5 && URLPartsLower(text.substr(0, 5)) == "file:";
}

bool URLsHaveSameOrigin(const URLParts& a, const URLParts& b)
{
    return a.scheme == b.scheme && a.host == b.host && a.EffectivePort() == b.EffectivePort();
}
