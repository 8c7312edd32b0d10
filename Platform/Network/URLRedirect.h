// The layer's rules for following a redirect: never from https to http, and
// never carrying the caller's credentials to another origin.
#pragma once

#include <string>

#include "Platform/Network/URLRequest.h"

enum URLRedirectDecision
{
    kURLRedirectAllowed = 0,
    // The redirect leaves https for http: not followed.
    kURLRedirectRefusedInsecure,
    kURLRedirectRefusedBadURL,
};

// Checks the redirect from `fromURL` to the proposed request's URL. When it
// leads to another origin, the proposed request loses the fields that carry
// credentials ("Authorization", "Proxy-Authorization", "Cookie") and
// `sameOrigin` is set false so the connection forgets its answered
// credential.
URLRedirectDecision PrepareURLRedirect(const std::string& fromURL, URLRequest& proposed, bool& sameOrigin);
