// Our URL-connection layer over libcurl: HTTP, HTTPS and file URLs, run on
// operation queues, reporting to a delegate.
//
// A connection is made for one request and a delegate, given the queue its
// delegate calls run on, then started. The delegate hears, in order: the
// first look at the request (WillSendRequest without a redirect response),
// a server-trust challenge before each https origin is contacted, then for
// each redirect WillSendRequest with the redirect response, for each Basic
// login challenge the challenge, then one response, its data in the chunks
// libcurl delivers, upload progress, and the end: finished, or failed with a
// URLError code and text.
//
// Threading: every delegate call runs on the queue's worker thread (one
// thread and one libcurl multi handle per queue; at most the queue's
// concurrency limit of connections transfer at once, the rest wait in order).
// Start and Cancel may be called from any thread. When Cancel returns on a
// thread other than the queue's, no delegate call of that connection is
// running and none will follow; called from inside a delegate call, none
// follows that call.
//
// Limits and rules: certificates are always verified (peer and host name);
// a server-trust challenge can only ask for that evaluation or cancel, never
// accept a certificate that fails it. Credentials go out only when the
// delegate answers a challenge, and only to the origin that asked; a URL that
// holds user information fails with kURLErrorBadURL unsent. Redirects
// are followed by the layer (at most 16) unless the delegate stops them;
// one from https to http fails with kURLErrorInsecureRedirect. Only Basic
// login challenges are raised; a response with another scheme is delivered
// as it is.
//
//   URLOperationQueue queue("downloads", 4);
//   auto connection = URLConnection::Create(URLRequest(url), &delegate);
//   connection->SetDelegateQueue(&queue);
//   connection->Start();
//   ...
//   connection->Cancel();
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Network/URLError.h"
#include "Platform/Network/URLOperationQueue.h"
#include "Platform/Network/URLParts.h"
#include "Platform/Network/URLRequest.h"
#include "Platform/Network/URLResponse.h"

extern const char* const kURLAuthenticationMethodServerTrust;
extern const char* const kURLAuthenticationMethodHTTPBasic;

struct URLProtectionSpace
{
    std::string host;
    int port = 0;
    // "http" or "https".
    std::string protocol;
    std::string realm;
    std::string authenticationMethod;
};

enum URLCredentialPersistence
{
    // The credential is used for this connection and kept nowhere.
    kURLCredentialPersistenceNone = 0,
};

struct URLCredential
{
    std::string user;
    std::string password;
    URLCredentialPersistence persistence = kURLCredentialPersistenceNone;
};

// A challenge put to the delegate. The delegate answers before its call
// returns; a challenge left unanswered gets the default handling.
class URLAuthenticationChallenge
{
public:
    enum Answer
    {
        kAnswerNone = 0,
        kAnswerUseCredential,
        kAnswerCancel,
        kAnswerPerformDefaultHandling,
        kAnswerContinueWithoutCredential,
    };

    URLAuthenticationChallenge(const URLProtectionSpace& space, int previousFailureCount)
        : m_ProtectionSpace(space), m_PreviousFailureCount(previousFailureCount) {}

    const URLProtectionSpace& GetProtectionSpace() const { return m_ProtectionSpace; }
    // Answered credentials this connection's protection space has refused.
    int GetPreviousFailureCount() const { return m_PreviousFailureCount; }

    // For a server-trust challenge a credential means the same as the
    // default handling: the certificate chain is still verified.
    void UseCredential(const URLCredential& credential) { m_Answer = kAnswerUseCredential; m_Credential = credential; }
    void Cancel() { m_Answer = kAnswerCancel; }
    void PerformDefaultHandling() { m_Answer = kAnswerPerformDefaultHandling; }
    void ContinueWithoutCredential() { m_Answer = kAnswerContinueWithoutCredential; }

    Answer GetAnswer() const { return m_Answer; }
    const URLCredential& GetCredential() const { return m_Credential; }

private:
    URLProtectionSpace m_ProtectionSpace;
    int m_PreviousFailureCount;
    Answer m_Answer = kAnswerNone;
    URLCredential m_Credential;
};

class URLConnection;

class URLConnectionDelegate
{
public:
    virtual ~URLConnectionDelegate() {}

    // The request about to go out, which the delegate may change. For a
    // redirect, `redirectResponse` is the response that asked for it. False
    // stops: at the first look the connection ends without a further call;
    // at a redirect the redirect response is delivered as the response.
    virtual bool WillSendRequest(URLConnection&, URLRequest&, const URLResponse* redirectResponse) { (void)redirectResponse; return true; }
    virtual void WillSendRequestForAuthenticationChallenge(URLConnection&, URLAuthenticationChallenge& challenge) { challenge.PerformDefaultHandling(); }
    virtual void DidReceiveResponse(URLConnection&, const URLResponse&) {}
    virtual void DidReceiveData(URLConnection&, const uint8_t* bytes, size_t length) { (void)bytes; (void)length; }
    virtual void DidSendBodyData(URLConnection&, int64_t bytesWritten, int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite)
    {
        (void)bytesWritten; (void)totalBytesWritten; (void)totalBytesExpectedToWrite;
    }
    virtual void DidFinishLoading(URLConnection&) {}
    virtual void DidFailWithError(URLConnection&, const URLError&) {}
};

class URLConnection : public std::enable_shared_from_this<URLConnection>
{
public:
    // Not started; the delegate is not owned and must outlive the connection
    // or cancel it first.
    static std::shared_ptr<URLConnection> Create(const URLRequest& request, URLConnectionDelegate* delegate);
    ~URLConnection();

    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Before Start. The queue must outlive the connection's run.
    void SetDelegateQueue(URLOperationQueue* queue) { m_Queue = queue; }
    URLOperationQueue* GetDelegateQueue() const { return m_Queue; }
    // Once; without a queue the connection fails at once on this thread.
    void Start();
    // Harmless twice, and after the end.
    void Cancel();
    bool IsCancelled() const { return m_Cancelled.load(); }

    const URLRequest& GetOriginalRequest() const { return m_OriginalRequest; }

private:
    friend class URLOperationQueue;

    enum TransferMode
    {
        kTransferWaitingForHeaders = 0,
        kTransferDelivering,
        kTransferRedirecting,
        kTransferChallenged,
    };

    URLConnection(const URLRequest& request, URLConnectionDelegate* delegate);

    // Worker-thread steps, driven by the queue.
    bool BeginOnWorker();
    void TransferDone(int curlResult);
    void ReleaseTransfer();

    bool StartTransfer();
    bool PassServerTrust(const URLParts& parts);
    void HandleRedirect();
    void HandleChallenge();
    void DeliverHeldResponse();
    void Fail(int code, const std::string& description);
    void End();
    bool SetUpEasyHandle();

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* user);
    static int ProgressCallback(void* user, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal, int64_t uploadNow);
    void HeadersComplete();
    bool DeliverResponseIfNeeded();

    // Runs a delegate call unless the connection was cancelled; false when
    // it was (before or during the call).
    template<class Function>
    bool CallDelegate(Function function);

    URLRequest m_OriginalRequest;
    URLRequest m_CurrentRequest;
    URLConnectionDelegate* m_Delegate;
    URLOperationQueue* m_Queue = nullptr;
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Cancelled{false};
    std::atomic<bool> m_Ended{false};
    // Held around every delegate call, so a canceller on another thread can
    // wait out a call in progress.
    std::recursive_mutex m_CallbackMutex;

    // Worker-thread state of the current transfer.
    void* m_Easy = nullptr;
    void* m_HeaderList = nullptr;
    TransferMode m_Mode = kTransferWaitingForHeaders;
    URLResponse m_Response;
    std::vector<uint8_t> m_HeldBody;
    int64_t m_UploadReported = 0;
    int m_RedirectCount = 0;
    std::vector<std::string> m_TrustedOrigins;
    bool m_HasCredential = false;
    URLCredential m_Credential;
    URLProtectionSpace m_CredentialSpace;
    int m_AuthFailures = 0;
    char m_ErrorBuffer[256];
};
