// The shell's web connections: the connection delegate that carries every
// HTTP, HTTPS and file-URL request of the engine's web-request transport
// over our URL-connection layer (Platform/Network), the request provider
// that builds the layer's request, the two operation queues, and the five
// entry points the transport calls with an opaque handle.
//
// Threading: the entry points run on the engine's web-request thread; the
// delegate's connection calls run on the connection's operation queue (web
// URLs: at most five times the processor count at once; file URLs: the
// processor count). The condition is the only meeting point: a waiter
// returns once the connection has signalled, also when the signal came
// before the wait. After ReleaseWebConnection no transport call follows.
//
// Rules: methods and header fields with control characters are refused (the
// connection then fails at send time with kURLErrorBadURL); the user and
// password of a URL answer one login challenge, only for an https URL and
// only from the URL's own host and port, and are never logged; certificates
// are always verified, with either delegate class.
//
//   void* handle = CreateWebConnection(&transport, "GET", headers, "https://host/file");
//   SendWebRequestBody(handle, nullptr, 0, true, 30);   // returns at the first answer
//   WaitForWebConnection(handle);                        // the end
//   ReleaseWebConnection(handle);
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Network/URLConnection.h"

typedef URLHeaderFields WWWHeaderDictionary;

// The shell settings naming the classes to use. Fixed at build time: no
// data or script can select another class.
extern const char* const ConnectionDelegateClassName;
extern const char* const RequestProviderClassName;

// What the engine thread waits on until the connection signals.
class MiruxWWWCondition
{
public:
    void Broadcast();
    void Wait();

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    // Kept once broadcast, so a wait that starts later returns at once.
    bool m_Signalled = false;
};

class MiruxWWWRequestProvider
{
public:
    virtual ~MiruxWWWRequestProvider() {}
    // A new request owned by the caller; null when the method or a header
    // field is refused.
    virtual URLRequest* AllocRequestForHTTPMethod(const std::string& method, const std::string& url, const WWWHeaderDictionary& headers) const = 0;
};

class MiruxWWWRequestDefaultProvider : public MiruxWWWRequestProvider
{
public:
    // That URL, that method and exactly those header fields.
    URLRequest* AllocRequestForHTTPMethod(const std::string& method, const std::string& url, const WWWHeaderDictionary& headers) const override;
};

class MiruxWWWConnectionDelegate : public URLConnectionDelegate
{
public:
    // A new delegate of the class ConnectionDelegateClassName names, with
    // one reference; null, after the assertion failure, when that class is
    // not a connection delegate class.
    static MiruxWWWConnectionDelegate* NewDelegateWithURL(const std::string& url, void* udata);
    static MiruxWWWConnectionDelegate* NewDelegateWithCStringURL(const char* url, void* udata);
    static MiruxWWWConnectionDelegate* NewDelegateOfClass(const char* className, const std::string& url, void* udata);
    // From the provider RequestProviderClassName names.
    static URLRequest* NewRequestForHTTPMethod(const std::string& method, const std::string& url, const WWWHeaderDictionary& headers);
    static URLRequest* NewRequestFromProvider(const char* className, const std::string& method, const std::string& url, const WWWHeaderDictionary& headers);

    // Keeps the URL without its user information when it has one.
    MiruxWWWConnectionDelegate(const std::string& url, void* udata);
    ~MiruxWWWConnectionDelegate() override;

    MiruxWWWConnectionDelegate(const MiruxWWWConnectionDelegate&) = delete;
    MiruxWWWConnectionDelegate& operator=(const MiruxWWWConnectionDelegate&) = delete;

    void Retain() { m_References.fetch_add(1); }
    // Deletes the delegate with its last reference.
    void Release();

    void* GetUdata() const { return m_Udata; }
    const std::string& GetURL() const { return m_URL; }
    bool HasUser() const { return m_HasUser; }
    const std::string& GetUser() const { return m_User; }
    bool HasPassword() const { return m_HasPassword; }
    const std::string& GetPassword() const { return m_Password; }
    bool GetManuallyHandleRedirect() const { return m_ManuallyHandleRedirect.load(); }
    void SetManuallyHandleRedirect(bool manual) { m_ManuallyHandleRedirect = manual; }
    int64_t GetStatus() const { return m_Status; }
    uint64_t GetEstimatedLength() const { return m_EstimatedLength; }
    int GetRetryCount() const { return m_RetryCount; }
    const std::string& GetResponseHeader() const { return m_ResponseHeader; }

    // Takes ownership; null drops it.
    void SetRequest(URLRequest* request);
    bool HasRequest();
    std::shared_ptr<URLConnection> GetConnection();
    void SetConnection(const std::shared_ptr<URLConnection>& connection);
    std::shared_ptr<MiruxWWWCondition> GetCondition() const { return std::atomic_load(&m_Condition); }
    void SetCondition(const std::shared_ptr<MiruxWWWCondition>& condition) { std::atomic_store(&m_Condition, condition); }

    // Set when the URL, the method or a header field was refused; the send
    // then reports this failure instead of connecting.
    void Refuse(int code, const std::string& description);
    bool IsRefused() const { return m_RefusedCode != 0; }

    // Stores the user and password of `parts` and returns the URL without
    // its user information.
    std::string ExtractUserPassFromUrl(const URLParts& parts);
    // Signals, then cancels.
    void Abort();
    // Cancels, drops the condition without waking anyone, drops the
    // connection and the request.
    void Cleanup();
    void HandleResponse(const URLResponse& response);
    // Drops the request and the condition and wakes every waiter.
    void Signal();
    void Wait();
    // Sends the request (SendWebRequestBody without the wait).
    void Send(const void* body, uint32_t length, bool manualRedirects, uint64_t timeoutSeconds);

    // Hook for subclasses: true when the challenge was handled.
    virtual bool HandleAuthenticationChallenge(URLConnection& connection, URLAuthenticationChallenge& challenge);

    bool WillSendRequest(URLConnection& connection, URLRequest& request, const URLResponse* redirectResponse) override;
    void WillSendRequestForAuthenticationChallenge(URLConnection& connection, URLAuthenticationChallenge& challenge) override;
    void DidReceiveResponse(URLConnection& connection, const URLResponse& response) override;
    void DidReceiveData(URLConnection& connection, const uint8_t* bytes, size_t length) override;
    void DidSendBodyData(URLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) override;
    void DidFinishLoading(URLConnection& connection) override;
    void DidFailWithError(URLConnection& connection, const URLError& error) override;

private:
    bool CredentialsAllowedFor(const URLProtectionSpace& space) const;

    std::atomic<int> m_References{1};
    void* m_Udata;
    std::mutex m_StateMutex;
    std::unique_ptr<URLRequest> m_Request;
    std::shared_ptr<URLConnection> m_Connection;
    std::string m_URL;
    URLParts m_URLParts;
    bool m_URLValid = false;
    std::string m_User;
    std::string m_Password;
    bool m_HasUser = false;
    bool m_HasPassword = false;
    std::string m_ResponseHeader;
    int64_t m_Status = 0;
    uint64_t m_EstimatedLength = 0;
    int32_t m_RetryCount = 0;
    std::atomic<bool> m_ManuallyHandleRedirect{false};
    std::shared_ptr<MiruxWWWCondition> m_Condition;
    int m_RefusedCode = 0;
    std::string m_RefusedText;
};

class MiruxWWWConnectionSelfSignedCertDelegate : public MiruxWWWConnectionDelegate
{
public:
    using MiruxWWWConnectionDelegate::MiruxWWWConnectionDelegate;
    // Takes the server-trust challenge, but only into the default
    // evaluation: a certificate that fails verification is never accepted.
    bool HandleAuthenticationChallenge(URLConnection& connection, URLAuthenticationChallenge& challenge) override;
};

// The queues, made together at the first call and kept for the process.
URLOperationQueue& GetWWWWebOperationQueue();
URLOperationQueue& GetWWWFileOperationQueue();

// The entry points of the engine's transport; every one accepts a null handle.
void* CreateWebConnection(void* udata, const char* method, const WWWHeaderDictionary& headers, const char* url);
void SendWebRequestBody(void* connection, const void* body, uint32_t length, bool wait, uint64_t timeoutSeconds);
void WaitForWebConnection(void* connection);
void CancelWebConnection(void* connection);
void ReleaseWebConnection(void* connection);
