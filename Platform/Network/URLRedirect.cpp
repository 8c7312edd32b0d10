/*
 * Decides whether a redirect may be followed. When the redirect leaves the origin, the proposed
 * request loses the header fields that carry credentials.
 */
#include "Platform/Network/URLRedirect.h"

#include "Platform/Network/URLParts.h"

URLRedirectDecision PrepareURLRedirect(const std::string& fromURL, URLRequest& proposed, bool& sameOrigin)
{
    sameOrigin = false;
    URLParts from;
    URLParts to;
    // A file URL as the target is refused in the same way as text that does not parse.
    if (!ParseURLParts(fromURL, from) || !ParseURLParts(proposed.GetURL(), to) || to.scheme == "file")
        return kURLRedirectRefusedBadURL;
    if (from.scheme == "https" && to.scheme != "https")
        return kURLRedirectRefusedInsecure;
    sameOrigin = URLsHaveSameOrigin(from, to);
    if (!sameOrigin)
    {
        proposed.RemoveHTTPHeaderField("Authorization");
        proposed.RemoveHTTPHeaderField("Proxy-Authorization");
        proposed.RemoveHTTPHeaderField("Cookie");
    }
    return kURLRedirectAllowed;
}
