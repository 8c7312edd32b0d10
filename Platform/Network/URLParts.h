// The parts of a URL (parsed by libcurl's URL parser), and the few questions
// the layer asks of them: is it a file URL, what is its origin.
//
// Threading: plain functions, any thread.
//
//   URLParts parts;
//   if (ParseURLParts("https://user:pw@host:8443/a?b#c", parts))
//       url = parts.ComposeWithoutUserInfo();   // "https://host:8443/a?b#c"
#pragma once

#include <string>

struct URLParts
{
    // Lower case.
    std::string scheme;
    // Percent-decoded; empty when the URL's text does not decode.
    std::string user;
    std::string password;
    bool hasUser = false;
    bool hasPassword = false;
    // Lower case; IPv6 addresses in brackets.
    std::string host;
    // Empty when the URL gives none.
    std::string port;
    std::string path;
    std::string query;
    bool hasQuery = false;
    std::string fragment;
    bool hasFragment = false;

    // The port given, else the scheme's default (80, 443), else 0.
    int EffectivePort() const;
    // scheme "://" host [":" port] path ["?" query] ["#" fragment].
    std::string ComposeWithoutUserInfo() const;
};

// False for text that is not a URL of a scheme the layer serves (http,
// https, file).
bool ParseURLParts(const std::string& text, URLParts& parts);

bool IsFileURL(const std::string& text);

// Same scheme, host and effective port.
bool URLsHaveSameOrigin(const URLParts& a, const URLParts& b);
