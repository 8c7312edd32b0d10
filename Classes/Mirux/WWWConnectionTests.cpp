#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Mirux/WWWConnection.h"
#include "Classes/Mirux/WWWConnectionTransport.h"
#include "Platform/Device/ProcessorCount.h"
#include "Platform/Network/HttpTestServer.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

// Records the transport calls as text lines; any call after `released` is
// set counts as late.
class RecordingTransport : public TransportiPhone
{
public:
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    std::string Body()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Body;
    }
    std::atomic<bool> released{false};
    std::atomic<int> lateCalls{0};

protected:
    void ResponseStatus(int64_t status, const char* text) override
    {
        Add("status " + std::to_string(status) + " " + (text != nullptr ? text : "null"));
    }
    void ResponseHeaders(int64_t status, uint32_t expectedLength, const char* headerText) override
    {
        Add("headers " + std::to_string(status) + " " + std::to_string(expectedLength) + " " + (headerText != nullptr ? headerText : "null"));
    }
    void ReceiveData(const void* bytes, uint32_t length, uint32_t) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (released)
            ++lateCalls;
        m_Body.append(static_cast<const char*>(bytes), length);
        if (m_Lines.empty() || m_Lines.back() != "data")
            m_Lines.push_back("data");
    }
    void SendProgress(int64_t, int64_t) override {}
    void Failure(int32_t code, const char* description) override
    {
        Add("failure " + std::to_string(code) + " " + (description != nullptr ? description : "null"));
    }
    void Finished() override { Add("finished"); }

private:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (released)
            ++lateCalls;
        m_Lines.push_back(line);
    }

    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    std::string m_Body;
};

// The transport's own sequence: send with the wait flag, wait for the end.
static void RunWebRequest(RecordingTransport& transport, const char* method, const WWWHeaderDictionary& headers, const std::string& url,
    const char* body = nullptr, uint32_t length = 0, uint64_t timeout = UINT64_MAX)
{
    void* handle = CreateWebConnection(&transport, method, headers, url.c_str());
    ASSERT_NE(nullptr, handle);
    SendWebRequestBody(handle, body, length, true, timeout);
    WaitForWebConnection(handle);
    ReleaseWebConnection(handle);
}

static HttpTestResponse WWWTestRoutes(const HttpTestRequest& request)
{
    if (request.path == "/missing")
        return HttpTestResponse::Text(404, "Not Found", "no such page");
    if (request.path == "/moved")
    {
        HttpTestResponse response = HttpTestResponse::Text(302, "Found", "see target");
        response.headers.emplace_back("Location", "/target");
        return response;
    }
    if (request.path == "/secret")
    {
        HttpTestResponse response = HttpTestResponse::Text(401, "Unauthorized", "no");
        response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"vault\"");
        return response;
    }
    if (request.path == "/slow")
    {
        HttpTestResponse response = HttpTestResponse::Text(200, "OK", "late");
        response.delayMilliseconds = 5000;
        return response;
    }
    if (request.path == "/stream")
    {
        HttpTestResponse response = HttpTestResponse::Text(200, "OK", std::string(64 * 1024, 's'));
        response.chunkSize = 1024;
        response.chunkDelayMilliseconds = 10;
        return response;
    }
    return HttpTestResponse::Text(200, "OK", "echo " + request.method + " " + request.body);
}

class WWWConnectionLocal : public ::testing::Test
{
protected:
    WWWConnectionLocal() : m_Server(&WWWTestRoutes) {}
    // Keeps the warning about http from the test output.
    ConsoleCapture m_Quiet;
    HttpTestServer m_Server;
};

TEST_F(WWWConnectionLocal, ErrorStatusComesBeforeHeadersThenBodyAndFinish)
{
    RecordingTransport transport;
    RunWebRequest(transport, "GET", WWWHeaderDictionary(), m_Server.URL("/missing"));
    const std::vector<std::string> lines = transport.Lines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("status 404 Not Found", lines[0]);
    EXPECT_EQ(0u, lines[1].find("headers 404 12 Status: HTTP/1.1 404 Not Found\n")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find("\nContent-Type: text/plain\n"));
    EXPECT_NE(std::string::npos, lines[1].find("\nContent-Length: 12\n"));
    EXPECT_EQ("data", lines[2]);
    EXPECT_EQ("finished", lines[3]);
    EXPECT_EQ("no such page", transport.Body());

    RecordingTransport success;
    RunWebRequest(success, "GET", WWWHeaderDictionary(), m_Server.URL("/ok"));
    ASSERT_EQ(3u, success.Lines().size());
    EXPECT_EQ(0u, success.Lines()[0].find("headers 200 9 Status: HTTP/1.1 200 OK\n"));
}

TEST_F(WWWConnectionLocal, HandledRedirectGivesLocationAndNoFinish)
{
    RecordingTransport transport;
    void* handle = CreateWebConnection(&transport, "GET", WWWHeaderDictionary(), m_Server.URL("/moved").c_str());
    SendWebRequestBody(handle, nullptr, 0, true, UINT64_MAX);
    // Signalled already: returns at once.
    WaitForWebConnection(handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::string> lines = transport.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find("headers 302 0 Status: HTTP/1.1 302 Found\n")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("\nLocation: " + m_Server.URL("/target") + "\n"));
    ReleaseWebConnection(handle);
    EXPECT_EQ(1u, m_Server.Requests().size());
}

TEST_F(WWWConnectionLocal, TimeoutFailsWithItsCodeAndText)
{
    RecordingTransport transport;
    RunWebRequest(transport, "GET", WWWHeaderDictionary(), m_Server.URL("/slow"), nullptr, 0, 1);
    EXPECT_EQ((std::vector<std::string>{ "failure -1001 The request timed out.", "finished" }), transport.Lines());
}

TEST_F(WWWConnectionLocal, ControlCharactersInMethodOrHeadersAreRefusedBeforeSending)
{
    struct Case
    {
        const char* method;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        { "GET", "X-Token", "1\r\nX-Injected: 1" },
        { "GET", "X-Token", "1\nX-Injected: 1" },
        { "GET", "X-Bad\r\nName", "1" },
        { "GET\r\nX-Injected: 1", "X-Token", "1" },
        { "GET", "X-Token", "bell\a" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        LogCapture log;
        RecordingTransport transport;
        WWWHeaderDictionary headers;
        headers.emplace_back(c.name, c.value);
        RunWebRequest(transport, c.method, headers, m_Server.URL("/echo"));
        const std::vector<std::string> lines = transport.Lines();
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(0u, lines[0].find("failure -1000 "));
        EXPECT_EQ("finished", lines[1]);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(std::string::npos, log.Entries()[0].message.find("Injected"));
    }
    EXPECT_TRUE(m_Server.Requests().empty());
}

TEST_F(WWWConnectionLocal, ContentLengthOnlyForNonEmptyBody)
{
    RecordingTransport withBody;
    RunWebRequest(withBody, "POST", WWWHeaderDictionary(), m_Server.URL("/echo"), "hello", 5);
    RecordingTransport emptyBody;
    RunWebRequest(emptyBody, "POST", WWWHeaderDictionary(), m_Server.URL("/echo"), "ignored", 0);
    EXPECT_EQ("echo POST hello", withBody.Body());
    EXPECT_EQ("echo POST ", emptyBody.Body());
    const std::vector<HttpTestRequest> requests = m_Server.Requests();
    ASSERT_EQ(2u, requests.size());
    ASSERT_NE(nullptr, requests[0].Header("Content-Length"));
    EXPECT_EQ("5", *requests[0].Header("Content-Length"));
    EXPECT_EQ(nullptr, requests[1].Header("Content-Length"));
}

TEST_F(WWWConnectionLocal, UrlCredentialsAreNotSentOverHttp)
{
    // Also a user or password that does not decode: the user information
    // still leaves the URL and never reaches the server.
    for (const char* userInfo : { "user:pass@", "us%01er:pass@", "user:p%00ss@", ":pass@" })
    {
        SCOPED_TRACE(userInfo);
        RecordingTransport transport;
        const size_t before = m_Server.Requests().size();
        RunWebRequest(transport, "GET", WWWHeaderDictionary(),
            "http://" + std::string(userInfo) + "127.0.0.1:" + std::to_string(m_Server.Port()) + "/secret");
        EXPECT_EQ((std::vector<std::string>{ "failure -1012 The authentication challenge was cancelled.", "finished" }), transport.Lines());
        const std::vector<HttpTestRequest> requests = m_Server.Requests();
        ASSERT_EQ(before + 1, requests.size());
        EXPECT_EQ(nullptr, requests.back().Header("Authorization"));
    }
}

TEST_F(WWWConnectionLocal, NoTransportCallAfterRelease)
{
    RecordingTransport transport;
    void* handle = CreateWebConnection(&transport, "GET", WWWHeaderDictionary(), m_Server.URL("/stream").c_str());
    SendWebRequestBody(handle, nullptr, 0, false, UINT64_MAX);
    for (int i = 0; i < 500 && transport.Body().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(transport.Body().empty());
    ReleaseWebConnection(handle);
    transport.released = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(0, transport.lateCalls.load());
    EXPECT_LT(transport.Body().size(), 64u * 1024u);
}

TEST(WWWConnectionFile, FileUrlGivesStatus200WithoutHeaderText)
{
    char path[] = "/tmp/mirux-www-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(9, write(fd, "file body", 9));
    close(fd);
    RecordingTransport transport;
    RunWebRequest(transport, "GET", WWWHeaderDictionary(), std::string("file://") + path);
    unlink(path);
    EXPECT_EQ((std::vector<std::string>{ "headers 200 0 null", "data", "finished" }), transport.Lines());
    EXPECT_EQ("file body", transport.Body());
}

TEST(WWWConnectionQueues, LimitsFollowTheProcessorCount)
{
    EXPECT_EQ(5 * GetProcessorCount(), GetWWWWebOperationQueue().GetMaxConcurrentOperationCount());
    EXPECT_EQ(GetProcessorCount(), GetWWWFileOperationQueue().GetMaxConcurrentOperationCount());
    EXPECT_NE(&GetWWWWebOperationQueue(), &GetWWWFileOperationQueue());
}

TEST(WWWConnectionDelegate, UserInformationIsTakenOutOfTheUrl)
{
    struct Case
    {
        const char* given;
        const char* kept;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        { "https://alice:s%40cret@host.example:8443/p/q?x=1#top", "https://host.example:8443/p/q?x=1#top", "alice", "s@cret" },
        { "https://alice@host.example/p", "https://host.example/p", "alice", "" },
        { "https://host.example/p?x=1#top", "https://host.example/p?x=1#top", "", "" },
        { "https://us%0aer:pw@host.example/p", "https://host.example/p", "", "pw" },
        { "https://:pw@host.example/p", "https://host.example/p", "", "pw" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given);
        MiruxWWWConnectionDelegate delegate(c.given, nullptr);
        EXPECT_EQ(c.kept, delegate.GetURL());
        EXPECT_EQ(c.user, delegate.GetUser());
        EXPECT_EQ(c.password, delegate.GetPassword());
    }
}

TEST(WWWConnectionDelegate, HttpWarningOncePerDelegateWhateverTheCase)
{
    ConsoleCapture console;
    {
        MiruxWWWConnectionDelegate upper("HTTP://host.example/", nullptr);
        MiruxWWWConnectionDelegate secure("https://host.example/", nullptr);
    }
    const std::string warning = "You are using download over http.";
    const std::string& text = console.Text();
    const size_t first = text.find(warning);
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, text.find(warning, first + 1));
}

TEST(WWWConnectionDelegate, LoginChallengesAnsweredOnceOnlyOverHttpsFromTheSameHost)
{
    struct Case
    {
        const char* url;
        const char* host;
        int port;
        const char* protocol;
        URLAuthenticationChallenge::Answer first;
    };
    const Case cases[] = {
        { "https://user:pass@vault.example:8443/x", "vault.example", 8443, "https", URLAuthenticationChallenge::kAnswerUseCredential },
        { "https://user:pass@Vault.Example/x", "vault.example", 443, "https", URLAuthenticationChallenge::kAnswerUseCredential },
        { "https://user@vault.example/x", "vault.example", 443, "https", URLAuthenticationChallenge::kAnswerCancel },
        { "https://user:@vault.example/x", "vault.example", 443, "https", URLAuthenticationChallenge::kAnswerCancel },
        { "https://:pass@vault.example/x", "vault.example", 443, "https", URLAuthenticationChallenge::kAnswerCancel },
        { "https://vault.example/x", "vault.example", 443, "https", URLAuthenticationChallenge::kAnswerCancel },
        { "https://user:pass@vault.example/x", "other.example", 443, "https", URLAuthenticationChallenge::kAnswerCancel },
        { "https://user:pass@vault.example/x", "vault.example", 444, "https", URLAuthenticationChallenge::kAnswerCancel },
        { "http://user:pass@vault.example/x", "vault.example", 80, "http", URLAuthenticationChallenge::kAnswerCancel },
    };
    std::shared_ptr<URLConnection> connection = URLConnection::Create(URLRequest("https://vault.example/"), nullptr);
    ConsoleCapture quiet;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        MiruxWWWConnectionDelegate delegate(c.url, nullptr);
        URLProtectionSpace space;
        space.host = c.host;
        space.port = c.port;
        space.protocol = c.protocol;
        space.authenticationMethod = kURLAuthenticationMethodHTTPBasic;

        URLAuthenticationChallenge first(space, 0);
        delegate.WillSendRequestForAuthenticationChallenge(*connection, first);
        EXPECT_EQ(c.first, first.GetAnswer());
        if (c.first == URLAuthenticationChallenge::kAnswerUseCredential)
        {
            EXPECT_EQ("user", first.GetCredential().user);
            EXPECT_EQ("pass", first.GetCredential().password);
            EXPECT_EQ(kURLCredentialPersistenceNone, first.GetCredential().persistence);
        }
        URLAuthenticationChallenge second(space, 1);
        delegate.WillSendRequestForAuthenticationChallenge(*connection, second);
        EXPECT_EQ(URLAuthenticationChallenge::kAnswerCancel, second.GetAnswer());
    }
}

TEST(WWWConnectionDelegate, ServerTrustAlwaysGetsTheDefaultEvaluation)
{
    std::shared_ptr<URLConnection> connection = URLConnection::Create(URLRequest("https://vault.example/"), nullptr);
    URLProtectionSpace space;
    space.host = "vault.example";
    space.port = 443;
    space.protocol = "https";
    space.authenticationMethod = kURLAuthenticationMethodServerTrust;
    for (const char* className : { "MiruxWWWConnectionDelegate", "MiruxWWWConnectionSelfSignedCertDelegate" })
    {
        SCOPED_TRACE(className);
        MiruxWWWConnectionDelegate* delegate = MiruxWWWConnectionDelegate::NewDelegateOfClass(className, "https://user:pass@vault.example/", nullptr);
        ASSERT_NE(nullptr, delegate);
        URLAuthenticationChallenge challenge(space, 0);
        delegate->WillSendRequestForAuthenticationChallenge(*connection, challenge);
        EXPECT_EQ(URLAuthenticationChallenge::kAnswerPerformDefaultHandling, challenge.GetAnswer());
        EXPECT_EQ(0, delegate->GetRetryCount());
        delegate->Release();
    }
}

TEST(WWWConnectionDelegate, UnsuitableClassNamesAreAssertionFailures)
{
    LogCapture log;
    EXPECT_EQ(nullptr, MiruxWWWConnectionDelegate::NewDelegateOfClass("NSObject", "https://host.example/", nullptr));
    EXPECT_EQ(nullptr, MiruxWWWConnectionDelegate::NewRequestFromProvider("NSObject", "GET", "https://host.example/", WWWHeaderDictionary()));
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("You MUST subclass MiruxWWWConnectionDelegate", entries[0].message);
    EXPECT_EQ("You MUST implement MiruxWWWRequestProvider protocol", entries[1].message);
    EXPECT_EQ(kLogTypeAssert, entries[0].type);
    EXPECT_EQ("Classes/Mirux/WWWConnection.cpp", entries[0].file);
}
