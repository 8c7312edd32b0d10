/*
 * Carries the engine transport's web requests over the URL-connection layer. CreateWebConnection
 * builds a delegate from a fixed class table and a request from the default provider, then
 * attaches a fresh condition. SendWebRequestBody starts a URLConnection on the web or file queue.
 * The connection's callbacks pass headers, data, progress, the end and failures to TransportiPhone
 * with the transport's udata. A signal drops the request and wakes the waiters. The state mutex
 * guards the request and the connection, and the condition pointer is swapped atomically. A
 * refused URL, method or header still yields a handle, and the failure is reported at send time.
 */
#include "Classes/Mirux/WWWConnection.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "Classes/Mirux/WWWConnectionTransport.h"
#include "Platform/Device/ProcessorCount.h"
#include "Runtime/Logging/LogAssert.h"

// Looked up by NewDelegateWithURL and NewRequestForHTTPMethod below.
const char* const ConnectionDelegateClassName = "MiruxWWWConnectionDelegate";
const char* const RequestProviderClassName = "MiruxWWWRequestDefaultProvider";

// The failures name this file as the shell's connection source.
static const char* const kWWWConnectionSourceFile = "Classes/Mirux/WWWConnection.cpp";
static const char* const kWWWHttpWarning = "You are using download over http. Currently Mirux adds NSAllowsArbitraryLoads to Info.plist "
    "to simplify transition, but it will be removed soon. Please consider updating to https.";

// The flag is set under the mutex before notify_all, so a waiter that checks it later never
// blocks.
void MiruxWWWCondition::Broadcast()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Signalled = true;
    m_Condition.notify_all();
}

void MiruxWWWCondition::Wait()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The predicate covers spurious wakeups and a broadcast that came before the wait.
    m_Condition.wait(lock, [this] { return m_Signalled; });
}

// The request is freed and null returned if the method or any header is refused. Because of &&, no
// header is set after the first refusal. Note the argument order: value first, then name.
URLRequest* MiruxWWWRequestDefaultProvider::AllocRequestForHTTPMethod(const std::string& method, const std::string& url,
    const WWWHeaderDictionary& headers) const
{
    URLRequest* request = new URLRequest(url);
    bool accepted = request->SetHTTPMethod(method);
    for (const auto& field : headers)
        accepted = accepted && request->SetValueForHTTPHeaderField(field.second, field.first);
    if (!accepted)
    {
        delete request;
        return nullptr;
    }
    return request;
}

// The class table behind the class-name settings.
static MiruxWWWConnectionDelegate* MakeWWWBaseDelegate(const std::string& url, void* udata)
{
    return new MiruxWWWConnectionDelegate(url, udata);
}

static MiruxWWWConnectionDelegate* MakeWWWSelfSignedCertDelegate(const std::string& url, void* udata)
{
    return new MiruxWWWConnectionSelfSignedCertDelegate(url, udata);
}

struct WWWDelegateClass
{
    const char* name;
    MiruxWWWConnectionDelegate* (*make)(const std::string& url, void* udata);
};

// Only these two names make a delegate; any other name, or null, asserts and gets none.
static const WWWDelegateClass kWWWDelegateClasses[] = {
    { "MiruxWWWConnectionDelegate", &MakeWWWBaseDelegate },
    { "MiruxWWWConnectionSelfSignedCertDelegate", &MakeWWWSelfSignedCertDelegate },
};

MiruxWWWConnectionDelegate* MiruxWWWConnectionDelegate::NewDelegateOfClass(const char* className, const std::string& url, void* udata)
{
    for (const WWWDelegateClass& entry : kWWWDelegateClasses)
    {
        // A null className matches no entry and falls through to the assertion.
        if (className != nullptr && std::strcmp(className, entry.name) == 0)
            return entry.make(url, udata);
    }
    LogEntry("You MUST subclass MiruxWWWConnectionDelegate", 0, kWWWConnectionSourceFile, __LINE__, kLogModeAssert);
    return nullptr;
}

MiruxWWWConnectionDelegate* MiruxWWWConnectionDelegate::NewDelegateWithURL(const std::string& url, void* udata)
{
    return NewDelegateOfClass(ConnectionDelegateClassName, url, udata);
}

MiruxWWWConnectionDelegate* MiruxWWWConnectionDelegate::NewDelegateWithCStringURL(const char* url, void* udata)
{
    return NewDelegateWithURL(url != nullptr ? std::string(url) : std::string(), udata);
}

URLRequest* MiruxWWWConnectionDelegate::NewRequestFromProvider(const char* className, const std::string& method, const std::string& url,
    const WWWHeaderDictionary& headers)
{
    // Made on first use; the only provider name accepted is the default one.
    static const MiruxWWWRequestDefaultProvider defaultProvider;
    if (className == nullptr || std::strcmp(className, "MiruxWWWRequestDefaultProvider") != 0)
    {
        LogEntry("You MUST implement MiruxWWWRequestProvider protocol", 0, kWWWConnectionSourceFile, __LINE__, kLogModeAssert);
        return nullptr;
    }
    return defaultProvider.AllocRequestForHTTPMethod(method, url, headers);
}

URLRequest* MiruxWWWConnectionDelegate::NewRequestForHTTPMethod(const std::string& method, const std::string& url, const WWWHeaderDictionary& headers)
{
    return NewRequestFromProvider(RequestProviderClassName, method, url, headers);
}

MiruxWWWConnectionDelegate::MiruxWWWConnectionDelegate(const std::string& url, void* udata)
    : m_Udata(udata)
    , m_URL(url)
{
    m_RetryCount = 0;
    // User information is moved out of the kept URL into m_User and m_Password, so later code sees
    // the URL without it.
    m_URLValid = ParseURLParts(url, m_URLParts);
    if (m_URLValid && (m_URLParts.hasUser || m_URLParts.hasPassword))
        m_URL = ExtractUserPassFromUrl(m_URLParts);
    if (m_URLValid && m_URLParts.scheme == "http")
        ConsolePrint("%s\n", kWWWHttpWarning);
    // An invalid URL still gives a delegate; the refusal is reported when Send runs.
    if (!m_URLValid)
        Refuse(kURLErrorBadURL, "The URL is not valid.");
}

MiruxWWWConnectionDelegate::~MiruxWWWConnectionDelegate()
{
    // A connection still held at destruction is cancelled, so it cannot call back into a freed
    // delegate.
    std::shared_ptr<URLConnection> connection = GetConnection();
    if (connection)
        connection->Cancel();
}

void MiruxWWWConnectionDelegate::Release()
{
    // fetch_sub returns the previous count, so 1 means this call dropped the last reference (the
    // count starts at 1).
    if (m_References.fetch_sub(1) == 1)
        delete this;
}

void MiruxWWWConnectionDelegate::SetRequest(URLRequest* request)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Request.reset(request);
}

bool MiruxWWWConnectionDelegate::HasRequest()
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Request != nullptr;
}

std::shared_ptr<URLConnection> MiruxWWWConnectionDelegate::GetConnection()
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Connection;
}

void MiruxWWWConnectionDelegate::SetConnection(const std::shared_ptr<URLConnection>& connection)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Connection = connection;
}

void MiruxWWWConnectionDelegate::Refuse(int code, const std::string& description)
{
    // The first refusal wins. For a bad URL with a bad header, the URL's message from the
    // constructor is kept and the header refusal is ignored.
    if (m_RefusedCode != 0)
        return;
    m_RefusedCode = code;
    m_RefusedText = description;
}

std::string MiruxWWWConnectionDelegate::ExtractUserPassFromUrl(const URLParts& parts)
{
    m_HasUser = parts.hasUser;
    m_User = parts.user;
    m_HasPassword = parts.hasPassword;
    m_Password = parts.password;
    return parts.ComposeWithoutUserInfo();
}

void MiruxWWWConnectionDelegate::Signal()
{
    // Swapping in an empty pointer means only the first Signal broadcasts; later calls find null
    // and wake nobody.
    std::shared_ptr<MiruxWWWCondition> condition = std::atomic_exchange(&m_Condition, std::shared_ptr<MiruxWWWCondition>());
    SetRequest(nullptr);
    if (condition)
        condition->Broadcast();
}

void MiruxWWWConnectionDelegate::Wait()
{
    // A copy is taken so the condition outlives a Signal or Cleanup that clears m_Condition
    // meanwhile. After a signal the pointer is null, so Wait returns at once.
    std::shared_ptr<MiruxWWWCondition> condition = GetCondition();
    if (condition)
        condition->Wait();
}

void MiruxWWWConnectionDelegate::Abort()
{
    // Waiters are released first, then the transfer is cancelled.
    Signal();
    std::shared_ptr<URLConnection> connection = GetConnection();
    if (connection)
        connection->Cancel();
}

void MiruxWWWConnectionDelegate::Cleanup()
{
    // Not under the state lock: Cancel waits out a delegate call in progress,
    // and that call may be signalling.
    std::shared_ptr<URLConnection> connection = GetConnection();
    if (connection)
        connection->Cancel();
    SetCondition(std::shared_ptr<MiruxWWWCondition>());
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Connection.reset();
    m_Request.reset();
}

void MiruxWWWConnectionDelegate::Send(const void* body, uint32_t length, bool manualRedirects, uint64_t timeoutSeconds)
{
    // A refused delegate never connects. It reports the failure, then the end, then signals, in
    // the same order as DidFailWithError.
    if (IsRefused())
    {
        TransportiPhone::OnFailure(m_Udata, m_RefusedCode, m_RefusedText.c_str());
        TransportiPhone::OnFinished(m_Udata);
        Signal();
        return;
    }
    std::shared_ptr<URLConnection> connection;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        // A dropped request (after a signal or a refusal) or an existing connection makes a
        // repeated Send do nothing.
        if (m_Request == nullptr || m_Connection != nullptr)
            return;
        URLRequest& request = *m_Request;
        // The body is attached only when it is non-null and non-empty; a 512-byte body gets
        // "Content-Length: 512".
        if (body != nullptr && length != 0)
        {
            request.SetHTTPBody(body, length);
            request.SetValueForHTTPHeaderField(std::to_string(length), "Content-Length");
        }
        // The largest uint64_t value means no timeout; any other value is used as seconds.
        request.SetTimeoutInterval(timeoutSeconds == std::numeric_limits<uint64_t>::max() ? URLRequest::kNoTimeout : double(timeoutSeconds));
        // File URLs run on the file queue and every other URL on the web queue.
        URLOperationQueue& queue = IsFileURL(request.GetURL()) ? GetWWWFileOperationQueue() : GetWWWWebOperationQueue();
        m_ManuallyHandleRedirect = manualRedirects;
        connection = URLConnection::Create(request, this);
        connection->SetDelegateQueue(&queue);
        m_Connection = connection;
    }
    // Started after the lock is released, so callbacks that take the state lock (Signal through
    // SetRequest) are not held up by it.
    connection->Start();
}

void MiruxWWWConnectionDelegate::HandleResponse(const URLResponse& response)
{
    // A non-HTTP response, such as one for a file URL, reports 200 with null header text and
    // leaves the estimated length unchanged.
    m_Status = 200;
    const char* headerText = nullptr;
    if (response.isHTTP)
    {
        const int status = response.statusCode;
        const char* statusText = URLResponse::LocalizedStringForStatusCode(status);
        m_Status = status;
        m_ResponseHeader.clear();
        m_ResponseHeader.reserve(1024);
        // Status line followed by one "Name: value" line per field. A 404 gives "Status: HTTP/1.1
        // 404 " plus the localized text.
        m_ResponseHeader += "Status: HTTP/1.1 " + std::to_string(status) + " " + statusText + "\n";
        for (const auto& field : response.headerFields)
            m_ResponseHeader += field.first + ": " + field.second + "\n";
        const bool redirectStatus = status >= 300 && status <= 399;
        // Redirect statuses (300 to 399) and unknown or zero lengths give an estimate of 0.
        m_EstimatedLength = (response.expectedContentLength > 0 && !redirectStatus) ? uint64_t(response.expectedContentLength) : 0;
        // Errors are reported separately, before the headers.
        if (status >= 400)
            TransportiPhone::OnResponseStatus(m_Udata, status, statusText);
        headerText = m_ResponseHeader.c_str();
    }
    // Clamped to 32 bits, so a 5 GB estimate is reported as 4294967295.
    const uint32_t expected = uint32_t(std::min<uint64_t>(m_EstimatedLength, std::numeric_limits<uint32_t>::max()));
    TransportiPhone::OnResponseHeaders(m_Udata, m_Status, expected, headerText);
}

bool MiruxWWWConnectionDelegate::WillSendRequest(URLConnection& connection, URLRequest& request, const URLResponse* redirectResponse)
{
    // No redirect, or redirects followed automatically: the request goes ahead.
    if (redirectResponse == nullptr || !GetManuallyHandleRedirect())
        return true;
    if (redirectResponse->isHTTP)
    {
        // A copy of the redirect with Location set to the URL the layer would follow, so the
        // transport sees the target.
        URLResponse handed;
        handed.url = redirectResponse->url;
        handed.isHTTP = true;
        handed.statusCode = redirectResponse->statusCode;
        handed.headerFields = redirectResponse->headerFields;
        handed.expectedContentLength = redirectResponse->expectedContentLength;
        SetURLHeaderField(handed.headerFields, "Location", request.GetURL());
        HandleResponse(handed);
    }
    else
        HandleResponse(*redirectResponse);
    // A manual redirect ends the transfer: waiters wake, the connection is cancelled, and
    // returning false declines the redirect.
    Signal();
    connection.Cancel();
    return false;
}

// The base hook handles nothing, so every other challenge goes to the credential rule.
bool MiruxWWWConnectionDelegate::HandleAuthenticationChallenge(URLConnection&, URLAuthenticationChallenge&)
{
    return false;
}

bool MiruxWWWConnectionDelegate::CredentialsAllowedFor(const URLProtectionSpace& space) const
{
    // Never in clear text, and never to a host other than the URL's own.
    return m_URLValid && m_URLParts.scheme == "https" && space.protocol == "https"
        && URLHeaderNamesEqual(space.host, m_URLParts.host) && space.port == m_URLParts.EffectivePort();
}

void MiruxWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(URLConnection& connection, URLAuthenticationChallenge& challenge)
{
    // Server trust always gets the default evaluation, before the subclass hook is asked.
    if (challenge.GetProtectionSpace().authenticationMethod == kURLAuthenticationMethodServerTrust)
    {
        challenge.PerformDefaultHandling();
        return;
    }
    if (HandleAuthenticationChallenge(connection, challenge))
        return;
    // The count rises before the check, so credentials answer only the first challenge. A second
    // one, such as after a wrong password, is cancelled.
    ++m_RetryCount;
    if (m_RetryCount <= 1 && m_HasUser && !m_User.empty() && m_HasPassword && !m_Password.empty()
        && CredentialsAllowedFor(challenge.GetProtectionSpace()))
    {
        URLCredential credential;
        credential.user = m_User;
        credential.password = m_Password;
        // Marked as not to be kept beyond this challenge.
        credential.persistence = kURLCredentialPersistenceNone;
        challenge.UseCredential(credential);
        return;
    }
    // Any challenge not handled above is cancelled.
    challenge.Cancel();
}

void MiruxWWWConnectionDelegate::DidReceiveResponse(URLConnection&, const URLResponse& response)
{
    HandleResponse(response);
}

void MiruxWWWConnectionDelegate::DidReceiveData(URLConnection&, const uint8_t* bytes, size_t length)
{
    // libcurl hands over at most CURL_MAX_WRITE_SIZE bytes at a time.
    TransportiPhone::OnReceiveData(m_Udata, bytes, uint32_t(length),
        uint32_t(std::min<uint64_t>(m_EstimatedLength, std::numeric_limits<uint32_t>::max())));
}

void MiruxWWWConnectionDelegate::DidSendBodyData(URLConnection&, int64_t, int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite)
{
    TransportiPhone::OnSendProgress(m_Udata, totalBytesWritten, totalBytesExpectedToWrite);
}

void MiruxWWWConnectionDelegate::DidFinishLoading(URLConnection&)
{
    // The transport learns of the end before the waiter wakes.
    TransportiPhone::OnFinished(m_Udata);
    Signal();
}

void MiruxWWWConnectionDelegate::DidFailWithError(URLConnection&, const URLError& error)
{
    TransportiPhone::OnFailure(m_Udata, error.code, error.description.c_str());
    TransportiPhone::OnFinished(m_Udata);
    Signal();
}

bool MiruxWWWConnectionSelfSignedCertDelegate::HandleAuthenticationChallenge(URLConnection& connection, URLAuthenticationChallenge& challenge)
{
    // Server trust goes to the default evaluation; every other challenge goes to the base rules.
    if (challenge.GetProtectionSpace().authenticationMethod == kURLAuthenticationMethodServerTrust)
    {
        challenge.PerformDefaultHandling();
        return true;
    }
    return MiruxWWWConnectionDelegate::HandleAuthenticationChallenge(connection, challenge);
}

struct WWWConnectionQueues
{
    std::unique_ptr<URLOperationQueue> web;
    std::unique_ptr<URLOperationQueue> file;
};

// Made together on first use. They are destroyed (their workers stopped and
// joined) when the process exits, before the exit handlers the connection
// library registered while they were made: a worker still polling while
// those ran corrupted the heap.
static WWWConnectionQueues& GetWWWConnectionQueues()
{
    // With 4 processors, the web queue allows 20 operations at once and the file queue 4.
    static WWWConnectionQueues queues = {
        std::unique_ptr<URLOperationQueue>(new URLOperationQueue("MiruxWebOps", 5 * GetProcessorCount())),
        std::unique_ptr<URLOperationQueue>(new URLOperationQueue("MiruxFileOps", GetProcessorCount())),
    };
    return queues;
}

URLOperationQueue& GetWWWWebOperationQueue()
{
    return *GetWWWConnectionQueues().web;
}

URLOperationQueue& GetWWWFileOperationQueue()
{
    return *GetWWWConnectionQueues().file;
}

void* CreateWebConnection(void* udata, const char* method, const WWWHeaderDictionary& headers, const char* url)
{
    // Null only when the configured class name is not in the table.
    MiruxWWWConnectionDelegate* delegate = MiruxWWWConnectionDelegate::NewDelegateWithCStringURL(url, udata);
    if (delegate == nullptr)
        return nullptr;
    URLRequest* request = MiruxWWWConnectionDelegate::NewRequestForHTTPMethod(method != nullptr ? method : "", delegate->GetURL(), headers);
    if (request == nullptr)
    {
        // Names only: values may carry credentials.
        ErrorString("A web request's method or header field holds a control character or is not a valid name; the request is refused.");
        // The request is refused, but the handle is still returned; SetRequest(nullptr) below
        // leaves no request, and the refusal is reported at send time.
        delegate->Refuse(kURLErrorBadURL, "The request's method or a header field was refused: it holds a control character or is not a valid name.");
    }
    delegate->SetRequest(request);
    // A fresh condition is attached before any Send, so a signal raised during the send finds it.
    delegate->SetCondition(std::make_shared<MiruxWWWCondition>());
    return delegate;
}

void SendWebRequestBody(void* connection, const void* body, uint32_t length, bool wait, uint64_t timeoutSeconds)
{
    MiruxWWWConnectionDelegate* delegate = static_cast<MiruxWWWConnectionDelegate*>(connection);
    if (delegate == nullptr)
        return;
    // The wait flag also turns on manual redirects, so a waiting send returns at the first answer,
    // a redirect included.
    delegate->Send(body, length, wait, timeoutSeconds);
    if (wait)
        delegate->Wait();
}

void WaitForWebConnection(void* connection)
{
    MiruxWWWConnectionDelegate* delegate = static_cast<MiruxWWWConnectionDelegate*>(connection);
    if (delegate != nullptr)
        delegate->Wait();
}

void CancelWebConnection(void* connection)
{
    MiruxWWWConnectionDelegate* delegate = static_cast<MiruxWWWConnectionDelegate*>(connection);
    if (delegate == nullptr)
        return;
    // The shared_ptr copy keeps the connection alive while Cancel runs; waiters are woken after
    // the cancel.
    std::shared_ptr<URLConnection> running = delegate->GetConnection();
    if (running)
        running->Cancel();
    delegate->Signal();
}

void ReleaseWebConnection(void* connection)
{
    MiruxWWWConnectionDelegate* delegate = static_cast<MiruxWWWConnectionDelegate*>(connection);
    if (delegate == nullptr)
        return;
    // Cleanup runs while the delegate is still alive; Release may delete it.
    delegate->Cleanup();
    delegate->Release();
}
