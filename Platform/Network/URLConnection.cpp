/*
 * Runs one URL request through libcurl on a worker queue and reports its progress and outcome to a
 * delegate. Start enqueues the connection; on the worker, BeginOnWorker lets the delegate rewrite
 * or refuse the request, and StartTransfer builds an easy handle and hands it to the queue.
 * libcurl's header, write and progress callbacks move m_Mode between waiting for headers,
 * delivering, redirecting and challenged. TransferDone then finishes, follows a redirect, or
 * answers a Basic challenge, and the last two start a new transfer on the same connection. Every
 * delegate call goes through CallDelegate, under the mutex that Cancel takes, and every finished
 * path ends in End.
 */
#include "Platform/Network/URLConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Network/URLRedirect.h"

// The authenticationMethod values of the protection spaces that PassServerTrust and
// HandleChallenge build.
const char* const kURLAuthenticationMethodServerTrust = "ServerTrust";
const char* const kURLAuthenticationMethodHTTPBasic = "HTTPBasic";

// The count is incremented before the check, so the 17th redirect fails.
static const int kURLConnectionMaxRedirects = 16;

static URLError MakeURLError(int code, const std::string& description)
{
    URLError error;
    error.code = code;
    error.description = description;
    return error;
}

// Codes without a case of their own fall back to the text libcurl wrote to the error buffer, or to
// curl_easy_strerror when that buffer is empty.
static URLError URLErrorForCurlResult(CURLcode result, const char* detail)
{
    switch (result)
    {
        case CURLE_OPERATION_TIMEDOUT:
            return MakeURLError(kURLErrorTimedOut, "The request timed out.");
        case CURLE_COULDNT_RESOLVE_HOST:
            return MakeURLError(kURLErrorCannotFindHost, "A server with that host name could not be found.");
        case CURLE_COULDNT_CONNECT:
            return MakeURLError(kURLErrorCannotConnectToHost, "Could not connect to the server.");
        case CURLE_UNSUPPORTED_PROTOCOL:
            return MakeURLError(kURLErrorUnsupportedURL, "The URL is not supported.");
        case CURLE_URL_MALFORMAT:
        case CURLE_LOGIN_DENIED:
            return MakeURLError(kURLErrorBadURL, "The URL is not valid.");
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return MakeURLError(kURLErrorNetworkConnectionLost, "The network connection was lost.");
        case CURLE_WEIRD_SERVER_REPLY:
            return MakeURLError(kURLErrorBadServerResponse, "The server's response could not be read.");
        case CURLE_BAD_CONTENT_ENCODING:
            return MakeURLError(kURLErrorCannotDecodeContentData, "The response body could not be decoded.");
        case CURLE_PEER_FAILED_VERIFICATION:
            return MakeURLError(kURLErrorServerCertificateUntrusted, "The certificate for this server is invalid.");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return MakeURLError(kURLErrorSecureConnectionFailed, "A secure connection to the server could not be made.");
        case CURLE_FILE_COULDNT_READ_FILE:
            return MakeURLError(kURLErrorFileDoesNotExist, "The file does not exist.");
        case CURLE_REMOTE_ACCESS_DENIED:
            return MakeURLError(kURLErrorNoPermissionsToReadFile, "The file could not be read.");
        default:
            return MakeURLError(kURLErrorUnknown, (detail != nullptr && detail[0] != 0) ? detail : curl_easy_strerror(result));
    }
}

// Cuts spaces and tabs from both ends, and also CR and LF from the end, because libcurl passes
// header lines with their CRLF. "  Name: v\r\n" becomes "Name: v".
static std::string URLConnectionTrim(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        --end;
    return std::string(begin, end);
}

static bool URLConnectionStartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    // Only the first strlen(prefix) characters are compared, so "Basic realm=\"x\"" matches
    // "basic".
    return text.size() >= length && URLHeaderNamesEqual(text.substr(0, length), prefix);
}

// The realm="..." parameter of a Basic challenge, empty when absent.
static std::string URLConnectionRealmOf(const std::string& challenge)
{
    const size_t at = challenge.find("realm=\"");
    if (at == std::string::npos)
        return std::string();
    // 7 is the length of realm=". For Basic realm="files" the result is "files". A quote that is
    // never closed gives the rest of the string.
    const size_t begin = at + 7;
    const size_t end = challenge.find('"', begin);
    return challenge.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

static std::string URLConnectionOriginOf(const URLParts& parts)
{
    // Scheme, host and effective port: two URLs that differ only in path share an origin.
    return parts.scheme + "://" + parts.host + ":" + std::to_string(parts.EffectivePort());
}

std::shared_ptr<URLConnection> URLConnection::Create(const URLRequest& request, URLConnectionDelegate* delegate)
{
    // Start and Cancel call shared_from_this, so a connection has to be owned by a shared_ptr,
    // which is what this gives.
    return std::shared_ptr<URLConnection>(new URLConnection(request, delegate));
}

URLConnection::URLConnection(const URLRequest& request, URLConnectionDelegate* delegate)
    : m_OriginalRequest(request)
    , m_CurrentRequest(request)
    , m_Delegate(delegate)
{
    // An empty buffer lets URLErrorForCurlResult fall back to curl_easy_strerror when libcurl
    // writes nothing.
    m_ErrorBuffer[0] = 0;
}

URLConnection::~URLConnection()
{
    ReleaseTransfer();
}

template<class Function>
bool URLConnection::CallDelegate(Function function)
{
    // The lock is held through the delegate call. False means the connection was cancelled before
    // or during the call, or has no delegate, and callers take that as the signal to stop.
    std::lock_guard<std::recursive_mutex> lock(m_CallbackMutex);
    if (m_Cancelled.load() || m_Delegate == nullptr)
        return false;
    function(*m_Delegate);
    return !m_Cancelled.load();
}

void URLConnection::Start()
{
    // The exchange makes a second Start do nothing. A connection cancelled before it starts never
    // reports anything.
    if (m_Started.exchange(true) || m_Cancelled.load())
        return;
    if (m_Queue == nullptr)
    {
        // Reported on the calling thread, since there is no worker.
        Fail(kURLErrorUnknown, "The connection has no operation queue.");
        return;
    }
    m_Queue->Enqueue(shared_from_this());
}

void URLConnection::Cancel()
{
    // first is true only for the call that set the flag, so only one cancel is ever posted.
    const bool first = !m_Cancelled.exchange(true);
    // Off the worker, taking the lock waits out any delegate call in progress. Any later
    // CallDelegate then sees the flag, so once Cancel returns no delegate call is running and none
    // will start.
    if (m_Queue != nullptr && !m_Queue->IsWorkerThread())
    {
        // Waits out a delegate call in progress on the worker.
        std::lock_guard<std::recursive_mutex> lock(m_CallbackMutex);
    }
    // Not posted for a connection that never started or that has already ended.
    if (first && m_Queue != nullptr && m_Started.load() && !m_Ended.load())
        m_Queue->PostCancel(shared_from_this());
}

bool URLConnection::BeginOnWorker()
{
    if (m_Cancelled.load())
    {
        End();
        return false;
    }
    URLRequest request = m_OriginalRequest;
    bool send = true;
    // The null response marks the first request, as opposed to a redirect. If CallDelegate returns
    // false, which includes having no delegate, the connection ends without a transfer and without
    // an error callback.
    if (!CallDelegate([&](URLConnectionDelegate& d) { send = d.WillSendRequest(*this, request, nullptr); }) || !send)
    {
        End();
        return false;
    }
    // The delegate's version is the one sent. m_OriginalRequest stays as it was given.
    m_CurrentRequest = request;
    return StartTransfer();
}

bool URLConnection::PassServerTrust(const URLParts& parts)
{
    const std::string origin = URLConnectionOriginOf(parts);
    // The delegate is asked once per origin for the life of the connection, so redirects and
    // credential retries to an origin already passed skip the question.
    if (std::find(m_TrustedOrigins.begin(), m_TrustedOrigins.end(), origin) != m_TrustedOrigins.end())
        return true;
    URLProtectionSpace space;
    space.host = parts.host;
    space.port = parts.EffectivePort();
    space.protocol = parts.scheme;
    space.authenticationMethod = kURLAuthenticationMethodServerTrust;
    // A trust challenge always carries 0 previous failures.
    URLAuthenticationChallenge challenge(space, 0);
    if (!CallDelegate([&](URLConnectionDelegate& d) { d.WillSendRequestForAuthenticationChallenge(*this, challenge); }))
    {
        End();
        return false;
    }
    if (challenge.GetAnswer() == URLAuthenticationChallenge::kAnswerCancel)
    {
        Fail(kURLErrorUserCancelledAuthentication, "The authentication challenge was cancelled.");
        return false;
    }
    // Whatever else the answer, libcurl verifies the chain and the host name.
    m_TrustedOrigins.push_back(origin);
    return true;
}

bool URLConnection::StartTransfer()
{
    URLParts parts;
    if (!ParseURLParts(m_CurrentRequest.GetURL(), parts))
    {
        Fail(kURLErrorBadURL, "The URL is not valid.");
        return false;
    }
    // Only https URLs go through the trust question; http and file URLs skip it.
    if (parts.scheme == "https" && !PassServerTrust(parts))
        return false;
    // A credential is dropped when the host, port or scheme differs from the space it was given
    // for. A redirect to another port, for example, goes out without it.
    if (m_HasCredential && (parts.host != m_CredentialSpace.host || parts.EffectivePort() != m_CredentialSpace.port
        || parts.scheme != m_CredentialSpace.protocol))
    {
        m_HasCredential = false;
    }
    // Per-transfer state is reset because this runs for the first request, for each redirect and
    // for each credential retry.
    m_Mode = kTransferWaitingForHeaders;
    m_Response = URLResponse();
    m_HeldBody.clear();
    m_UploadReported = 0;
    // m_Queue is not null here, because Start returns before enqueueing when it is.
    if (!SetUpEasyHandle() || !m_Queue->AddTransfer(*this))
    {
        Fail(kURLErrorUnknown, "The connection could not be set up.");
        return false;
    }
    return true;
}

bool URLConnection::SetUpEasyHandle()
{
    // A redirect or retry replaces the earlier handle and header list here.
    ReleaseTransfer();
    CURL* easy = curl_easy_init();
    if (easy == nullptr)
        return false;
    m_Easy = easy;
    m_ErrorBuffer[0] = 0;
    const URLRequest& request = m_CurrentRequest;
    curl_easy_setopt(easy, CURLOPT_URL, request.GetURL().c_str());
    // Any other scheme fails with CURLE_UNSUPPORTED_PROTOCOL, which becomes
    // kURLErrorUnsupportedURL.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Keeps libcurl from using signals for its timeouts, which matters because transfers run on
    // worker threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Never relaxed: no setting of ours turns certificate checks off.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl would send a URL's user information unasked, in clear text over
    // http: credentials go out only as the answer to a challenge.
    curl_easy_setopt(easy, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
    // Redirects go through the delegate and the layer's redirect rules.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(this));
    // libcurl writes into this buffer for as long as the handle lives, and the buffer lives in the
    // connection itself.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &URLConnection::HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &URLConnection::WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &URLConnection::ProgressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    const std::string& method = request.GetHTTPMethod();
    const std::vector<uint8_t>& body = request.GetHTTPBody();
    // A body turns the request into a POST, and CUSTOMREQUEST renames other methods while keeping
    // the body: a PUT with a body sends PUT. Without a body, any method other than GET, such as
    // DELETE, goes through CUSTOMREQUEST. m_CurrentRequest is replaced only after ReleaseTransfer,
    // so the body pointer outlives its handle.
    if (method == "HEAD")
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (!body.empty())
    {
        // libcurl reads the request's own copy: no second copy of the body.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    else if (method != "GET")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());

    curl_slist* list = nullptr;
    for (const auto& field : request.GetAllHTTPHeaderFields())
    {
        // "Name;" is libcurl's way to send a field with an empty value.
        const std::string line = field.second.empty() ? field.first + ";" : field.first + ": " + field.second;
        list = curl_slist_append(list, line.c_str());
    }
    if (request.ValueForHTTPHeaderField("Expect") == nullptr)
        list = curl_slist_append(list, "Expect:");
    // Kept because libcurl reads the list during the transfer. It is freed in ReleaseTransfer.
    m_HeaderList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    const double timeout = request.GetTimeoutInterval();
    if (timeout > 0.0 && timeout < 1e9)
    {
        // An idle timeout: the connection fails when nothing moves for that long.
        const long seconds = std::max(1L, long(std::ceil(timeout)));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, long(timeout * 1000.0)));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    }

    // Set only after the delegate answered a Basic challenge with a credential, and sent only as
    // Basic.
    if (m_HasCredential)
    {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_Credential.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_Credential.password.c_str());
    }
    return true;
}

void URLConnection::ReleaseTransfer()
{
    if (m_Easy != nullptr)
    {
        if (m_Queue != nullptr)
            m_Queue->RemoveTransfer(*this);
        curl_easy_cleanup(static_cast<CURL*>(m_Easy));
        m_Easy = nullptr;
    }
    if (m_HeaderList != nullptr)
    {
        curl_slist_free_all(static_cast<curl_slist*>(m_HeaderList));
        m_HeaderList = nullptr;
    }
}

size_t URLConnection::HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    URLConnection& self = *static_cast<URLConnection*>(user);
    const size_t length = size * count;
    // Returning anything other than length makes libcurl abort the transfer with a write error,
    // which is how a cancel stops it here.
    if (self.m_Cancelled.load())
        return 0;
    const std::string line = URLConnectionTrim(data, data + length);
    // Each status line starts over, so the headers of a 100 Continue or a 401 do not leak into the
    // next block.
    if (line.compare(0, 5, "HTTP/") == 0)
    {
        // A new header block: an interim response, a challenge or the final one.
        self.m_Response = URLResponse();
        self.m_Mode = kTransferWaitingForHeaders;
        return length;
    }
    if (line.empty())
    {
        self.HeadersComplete();
        // The delegate may have cancelled in DidReceiveResponse. In that case returning 0 aborts
        // the transfer.
        return self.m_Cancelled.load() ? 0 : length;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return length;
    const std::string name = URLConnectionTrim(line.data(), line.data() + colon);
    const std::string value = URLConnectionTrim(line.data() + colon + 1, line.data() + line.size());
    URLHeaderFields& fields = self.m_Response.headerFields;
    auto existing = std::find_if(fields.begin(), fields.end(),
        [&](const std::pair<std::string, std::string>& f) { return URLHeaderNamesEqual(f.first, name); });
    // A repeated field is joined onto the first one: "Vary: A" and then "vary: B" give "A, B"
    // under the first name.
    if (existing != fields.end())
        existing->second += ", " + value;
    else
        fields.emplace_back(name, value);
    return length;
}

void URLConnection::HeadersComplete()
{
    long code = 0;
    curl_easy_getinfo(static_cast<CURL*>(m_Easy), CURLINFO_RESPONSE_CODE, &code);
    // An interim 1xx block drops its fields and leaves the mode waiting for the next block.
    if (code < 200)
    {
        m_Response.headerFields.clear();
        return;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(static_cast<CURL*>(m_Easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    m_Response.url = m_CurrentRequest.GetURL();
    m_Response.isHTTP = true;
    m_Response.statusCode = int(code);
    m_Response.expectedContentLength = length >= 0 ? int64_t(length) : -1;

    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    const std::string* authenticate = m_Response.ValueForHTTPHeaderField("WWW-Authenticate");
    // A 3xx without Location is delivered like any other response. A 401 is held back only when
    // its challenge is Basic, so a 401 with another scheme reaches the delegate directly.
    if (redirect && m_Response.ValueForHTTPHeaderField("Location") != nullptr)
        m_Mode = kTransferRedirecting;
    else if (code == 401 && authenticate != nullptr && URLConnectionStartsWithNoCase(*authenticate, "basic"))
        m_Mode = kTransferChallenged;
    else
    {
        m_Mode = kTransferDelivering;
        CallDelegate([&](URLConnectionDelegate& d) { d.DidReceiveResponse(*this, m_Response); });
    }
}

bool URLConnection::DeliverResponseIfNeeded()
{
    // The mode is still waiting only when no header block ended before the first body bytes or the
    // end of the transfer, such as for file URLs. Such a response is not marked HTTP and has no
    // status code.
    if (m_Mode != kTransferWaitingForHeaders)
        return true;
    // A file URL: a plain response with the file's length.
    curl_off_t length = -1;
    curl_easy_getinfo(static_cast<CURL*>(m_Easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    m_Response = URLResponse();
    m_Response.url = m_CurrentRequest.GetURL();
    m_Response.expectedContentLength = length >= 0 ? int64_t(length) : -1;
    m_Mode = kTransferDelivering;
    return CallDelegate([&](URLConnectionDelegate& d) { d.DidReceiveResponse(*this, m_Response); });
}

size_t URLConnection::WriteCallback(char* data, size_t size, size_t count, void* user)
{
    URLConnection& self = *static_cast<URLConnection*>(user);
    const size_t length = size * count;
    if (self.m_Cancelled.load() || !self.DeliverResponseIfNeeded())
        return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    // In redirect mode the body is discarded. In challenged mode it is held, to be delivered if
    // the challenge is not answered with a credential.
    switch (self.m_Mode)
    {
        case kTransferDelivering:
            if (!self.CallDelegate([&](URLConnectionDelegate& d) { d.DidReceiveData(self, bytes, length); }))
                return 0;
            break;
        case kTransferChallenged:
            self.m_HeldBody.insert(self.m_HeldBody.end(), bytes, bytes + length);
            break;
        default:
            break;
    }
    return length;
}

int URLConnection::ProgressCallback(void* user, int64_t, int64_t, int64_t uploadTotal, int64_t uploadNow)
{
    URLConnection& self = *static_cast<URLConnection*>(user);
    if (self.m_Cancelled.load())
        return 1;
    // Only growth is reported: after 100 bytes, a report of 300 gives 200 written.
    // m_UploadReported restarts at 0 with each transfer, so a redirect or retry reports its upload
    // again from the start.
    if (uploadNow > self.m_UploadReported)
    {
        const int64_t written = uploadNow - self.m_UploadReported;
        self.m_UploadReported = uploadNow;
        self.CallDelegate([&](URLConnectionDelegate& d) { d.DidSendBodyData(self, written, uploadNow, uploadTotal); });
    }
    // A non-zero return makes libcurl abort the transfer.
    return self.m_Cancelled.load() ? 1 : 0;
}

void URLConnection::TransferDone(int curlResult)
{
    // A cancelled connection ends without DidFailWithError.
    if (m_Cancelled.load())
    {
        End();
        return;
    }
    const CURLcode result = CURLcode(curlResult);
    if (result != CURLE_OK)
    {
        // The error is mapped while m_ErrorBuffer still holds this transfer's text.
        const URLError error = URLErrorForCurlResult(result, m_ErrorBuffer);
        ReleaseTransfer();
        Fail(error.code, error.description);
        return;
    }
    if (m_Mode == kTransferRedirecting)
    {
        // The handle is not released first, because HandleRedirect still reads the redirect URL
        // from it.
        HandleRedirect();
        return;
    }
    if (m_Mode == kTransferChallenged)
    {
        ReleaseTransfer();
        HandleChallenge();
        return;
    }
    // Runs before ReleaseTransfer because it reads the content length from the handle. This covers
    // a file transfer with no body bytes.
    if (!DeliverResponseIfNeeded())
    {
        End();
        return;
    }
    ReleaseTransfer();
    CallDelegate([&](URLConnectionDelegate& d) { d.DidFinishLoading(*this); });
    End();
}

void URLConnection::HandleRedirect()
{
    char* target = nullptr;
    curl_easy_getinfo(static_cast<CURL*>(m_Easy), CURLINFO_REDIRECT_URL, &target);
    // Copied before ReleaseTransfer, because the string belongs to the handle. libcurl gives the
    // Location resolved against the current URL.
    const std::string location = target != nullptr ? target : "";
    ReleaseTransfer();
    if (location.empty())
    {
        Fail(kURLErrorRedirectToNonExistentLocation, "The redirect has no valid location.");
        return;
    }
    if (++m_RedirectCount > kURLConnectionMaxRedirects)
    {
        Fail(kURLErrorHTTPTooManyRedirects, "There were too many redirects.");
        return;
    }
    URLRequest proposed = m_CurrentRequest;
    proposed.SetURL(location);
    const int status = m_Response.statusCode;
    // 303 always becomes GET, and 301 or 302 do so only for a POST. 307 and 308 keep the method
    // and the body.
    if (status == 303 || ((status == 301 || status == 302) && m_CurrentRequest.GetHTTPMethod() == "POST"))
    {
        proposed.SetHTTPMethod("GET");
        proposed.ClearHTTPBody();
        proposed.RemoveHTTPHeaderField("Content-Length");
        proposed.RemoveHTTPHeaderField("Content-Type");
    }

    // The rules hold for the layer's proposal and again for whatever the
    // delegate made of it.
    for (int pass = 0; pass < 2; ++pass)
    {
        bool sameOrigin = false;
        // Pass 0 checks the layer's proposal and asks the delegate. Pass 1 checks whatever the
        // delegate left in proposed, and the loop ends there.
        const URLRedirectDecision decision = PrepareURLRedirect(m_CurrentRequest.GetURL(), proposed, sameOrigin);
        if (decision == kURLRedirectRefusedInsecure)
        {
            Fail(kURLErrorInsecureRedirect, "A redirect from https to http was refused.");
            return;
        }
        if (decision != kURLRedirectAllowed)
        {
            Fail(kURLErrorRedirectToNonExistentLocation, "The redirect has no valid location.");
            return;
        }
        // A new origin drops the credential and the failure count, so credentials never follow a
        // redirect to another origin.
        if (!sameOrigin)
        {
            m_HasCredential = false;
            m_AuthFailures = 0;
        }
        if (pass == 1)
            break;
        bool follow = true;
        const URLResponse redirectResponse = m_Response;
        if (!CallDelegate([&](URLConnectionDelegate& d) { follow = d.WillSendRequest(*this, proposed, &redirectResponse); }))
        {
            End();
            return;
        }
        // A refused redirect delivers the 3xx response itself as the final response and finishes
        // the load.
        if (!follow)
        {
            if (CallDelegate([&](URLConnectionDelegate& d) { d.DidReceiveResponse(*this, redirectResponse); }))
                CallDelegate([&](URLConnectionDelegate& d) { d.DidFinishLoading(*this); });
            End();
            return;
        }
    }
    m_CurrentRequest = proposed;
    // StartTransfer reports its own failures, so its result is not needed here.
    StartTransfer();
}

void URLConnection::HandleChallenge()
{
    URLParts parts;
    ParseURLParts(m_CurrentRequest.GetURL(), parts);
    // A challenge that comes back after an answer means the answer failed.
    if (m_HasCredential)
        ++m_AuthFailures;
    URLProtectionSpace space;
    space.host = parts.host;
    space.port = parts.EffectivePort();
    space.protocol = parts.scheme;
    const std::string* authenticate = m_Response.ValueForHTTPHeaderField("WWW-Authenticate");
    space.realm = authenticate != nullptr ? URLConnectionRealmOf(*authenticate) : std::string();
    space.authenticationMethod = kURLAuthenticationMethodHTTPBasic;
    // realm comes from the WWW-Authenticate value: Basic realm="files" gives "files".
    URLAuthenticationChallenge challenge(space, m_AuthFailures);
    if (!CallDelegate([&](URLConnectionDelegate& d) { d.WillSendRequestForAuthenticationChallenge(*this, challenge); }))
    {
        End();
        return;
    }
    switch (challenge.GetAnswer())
    {
        case URLAuthenticationChallenge::kAnswerUseCredential:
            m_HasCredential = true;
            m_Credential = challenge.GetCredential();
            // The space is stored, so StartTransfer keeps the credential only while requests stay
            // on this host, port and scheme.
            m_CredentialSpace = space;
            StartTransfer();
            return;
        case URLAuthenticationChallenge::kAnswerCancel:
            Fail(kURLErrorUserCancelledAuthentication, "The authentication challenge was cancelled.");
            return;
        default:
            // Any answer other than a credential or a cancel delivers the 401 and its held body as
            // the final response.
            DeliverHeldResponse();
            return;
    }
}

void URLConnection::DeliverHeldResponse()
{
    m_Mode = kTransferDelivering;
    // Each step runs only if the delegate call before it left the connection live.
    bool live = CallDelegate([&](URLConnectionDelegate& d) { d.DidReceiveResponse(*this, m_Response); });
    if (live && !m_HeldBody.empty())
        live = CallDelegate([&](URLConnectionDelegate& d) { d.DidReceiveData(*this, m_HeldBody.data(), m_HeldBody.size()); });
    if (live)
        CallDelegate([&](URLConnectionDelegate& d) { d.DidFinishLoading(*this); });
    m_HeldBody.clear();
    End();
}

void URLConnection::Fail(int code, const std::string& description)
{
    const URLError error = MakeURLError(code, description);
    // On a cancelled connection no error is reported, but the connection still ends.
    CallDelegate([&](URLConnectionDelegate& d) { d.DidFailWithError(*this, error); });
    End();
}

void URLConnection::End()
{
    ReleaseTransfer();
    // Cancel reads this flag, so a cancel that arrives after the end posts nothing.
    m_Ended = true;
}
