#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Network/HttpTestServer.h"
#include "Platform/Network/URLConnection.h"
#include "Platform/Network/URLRedirect.h"

TEST(URLRequestFields, RefusesControlCharactersAndNonTokens)
{
    struct Case
    {
        const char* text;
        bool method;
        bool name;
        bool value;
    };
    const Case cases[] = {
        { "GET", true, true, true },
        { "X-Custom_1.a", true, true, true },
        { "", false, false, true },
        { "two words", false, false, true },
        { "a:b", false, false, true },
        { "a\r\nInjected: 1", false, false, false },
        { "line\nfeed", false, false, false },
        { "tab\there", false, false, false },
        { "del\x7f", false, false, false },
        { "caf\xc3\xa9", false, false, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.method, URLRequest::IsValidHTTPMethod(c.text));
        EXPECT_EQ(c.name, URLRequest::IsValidHTTPHeaderName(c.text));
        EXPECT_EQ(c.value, URLRequest::IsValidHTTPHeaderValue(c.text));
    }
    EXPECT_FALSE(URLRequest::IsValidHTTPHeaderValue(std::string("nul\0byte", 8)));

    URLRequest request("http://127.0.0.1/");
    EXPECT_FALSE(request.SetHTTPMethod("GET /evil HTTP/1.1\r\n"));
    EXPECT_EQ("GET", request.GetHTTPMethod());
    EXPECT_FALSE(request.SetValueForHTTPHeaderField("1\r\nX-Injected: 1", "X-A"));
    EXPECT_TRUE(request.GetAllHTTPHeaderFields().empty());
    EXPECT_TRUE(request.SetValueForHTTPHeaderField("1", "X-A"));
    EXPECT_TRUE(request.SetValueForHTTPHeaderField("2", "x-a"));
    ASSERT_EQ(1u, request.GetAllHTTPHeaderFields().size());
    EXPECT_EQ("2", *request.ValueForHTTPHeaderField("X-A"));
}

TEST(URLRequestBody, CopiedOnceAndSharedByCopiesOfTheRequest)
{
    const char bytes[] = "payload";
    URLRequest request("http://127.0.0.1/");
    request.SetHTTPBody(bytes, 7);
    ASSERT_EQ(7u, request.GetHTTPBody().size());
    EXPECT_NE(static_cast<const void*>(bytes), static_cast<const void*>(request.GetHTTPBody().data()));

    const URLRequest copy = request;
    EXPECT_EQ(request.GetHTTPBody().data(), copy.GetHTTPBody().data());
    std::shared_ptr<URLConnection> connection = URLConnection::Create(request, nullptr);
    EXPECT_EQ(request.GetHTTPBody().data(), connection->GetOriginalRequest().GetHTTPBody().data());

    URLRequest cleared = request;
    cleared.ClearHTTPBody();
    EXPECT_TRUE(cleared.GetHTTPBody().empty());
    EXPECT_EQ("payload", std::string(request.GetHTTPBody().begin(), request.GetHTTPBody().end()));
    request.SetHTTPBody(nullptr, 5);
    EXPECT_TRUE(request.GetHTTPBody().empty());
}

TEST(URLPartsParse, KeepsEveryPartAndDropsOnlyUserInformation)
{
    URLParts parts;
    ASSERT_TRUE(ParseURLParts("HTTPS://us%40er:p%3Ass@Example.COM:8443/a/../b?x=1&y=2#frag", parts));
    EXPECT_EQ("https", parts.scheme);
    EXPECT_EQ("us@er", parts.user);
    EXPECT_EQ("p:ss", parts.password);
    EXPECT_EQ("example.com", parts.host);
    EXPECT_EQ(8443, parts.EffectivePort());
    EXPECT_EQ("https://example.com:8443/a/../b?x=1&y=2#frag", parts.ComposeWithoutUserInfo());

    ASSERT_TRUE(ParseURLParts("http://host/p", parts));
    EXPECT_FALSE(parts.hasUser);
    EXPECT_EQ(80, parts.EffectivePort());
    EXPECT_EQ("http://host/p", parts.ComposeWithoutUserInfo());

    ASSERT_TRUE(ParseURLParts("https://user@host/", parts));
    EXPECT_TRUE(parts.hasUser);
    EXPECT_FALSE(parts.hasPassword);
    EXPECT_EQ(443, parts.EffectivePort());

    EXPECT_TRUE(ParseURLParts("file:///tmp/x", parts));
    EXPECT_TRUE(IsFileURL("FILE:///tmp/x"));
    EXPECT_FALSE(IsFileURL("http://file/"));
    EXPECT_FALSE(ParseURLParts("not a url", parts));
    EXPECT_FALSE(ParseURLParts("ftp://host/x", parts));
}

TEST(URLRedirectRules, RefuseDowngradeAndStripCredentialsAcrossOrigins)
{
    struct Case
    {
        const char* from;
        const char* to;
        URLRedirectDecision decision;
        bool keepsCredentials;
    };
    const Case cases[] = {
        { "https://a.example/x", "http://a.example/y", kURLRedirectRefusedInsecure, false },
        { "https://a.example/x", "https://b.example/y", kURLRedirectAllowed, false },
        { "https://a.example/x", "https://a.example:444/y", kURLRedirectAllowed, false },
        { "https://a.example/x", "https://A.example:443/y", kURLRedirectAllowed, true },
        { "http://a.example/x", "https://a.example/y", kURLRedirectAllowed, false },
        { "http://a.example/x", "http://a.example/y", kURLRedirectAllowed, true },
        { "http://a.example/x", "file:///etc/passwd", kURLRedirectRefusedBadURL, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.to);
        URLRequest proposed(c.to);
        proposed.SetValueForHTTPHeaderField("Basic abc", "Authorization");
        proposed.SetValueForHTTPHeaderField("session=1", "Cookie");
        proposed.SetValueForHTTPHeaderField("1", "X-Other");
        bool sameOrigin = true;
        EXPECT_EQ(c.decision, PrepareURLRedirect(c.from, proposed, sameOrigin));
        if (c.decision != kURLRedirectAllowed)
            continue;
        EXPECT_EQ(c.keepsCredentials, sameOrigin);
        EXPECT_EQ(c.keepsCredentials, proposed.ValueForHTTPHeaderField("Authorization") != nullptr);
        EXPECT_EQ(c.keepsCredentials, proposed.ValueForHTTPHeaderField("Cookie") != nullptr);
        EXPECT_NE(nullptr, proposed.ValueForHTTPHeaderField("X-Other"));
    }
}

// Records the delegate calls of one connection as text lines.
class RecordingURLDelegate : public URLConnectionDelegate
{
public:
    bool WillSendRequest(URLConnection&, URLRequest& request, const URLResponse* redirect) override
    {
        if (redirect != nullptr)
            Add("redirect " + std::to_string(redirect->statusCode) + " " + request.GetURL());
        return redirect == nullptr || followRedirects;
    }
    void WillSendRequestForAuthenticationChallenge(URLConnection&, URLAuthenticationChallenge& challenge) override
    {
        const URLProtectionSpace& space = challenge.GetProtectionSpace();
        Add("challenge " + space.authenticationMethod + " " + space.realm + " " + std::to_string(challenge.GetPreviousFailureCount()));
        if (challenge.GetPreviousFailureCount() == 0)
        {
            URLCredential credential;
            credential.user = "user";
            credential.password = "pass";
            challenge.UseCredential(credential);
        }
        else
            challenge.Cancel();
    }
    void DidReceiveResponse(URLConnection&, const URLResponse& response) override
    {
        Add("response " + std::to_string(response.statusCode) + (response.isHTTP ? " http" : " plain"));
    }
    void DidReceiveData(URLConnection& connection, const uint8_t* bytes, size_t length) override
    {
        {
            // Notified under the lock: a woken test may destroy the delegate at once.
            std::lock_guard<std::mutex> lock(m_Mutex);
            body.append(reinterpret_cast<const char*>(bytes), length);
            if (m_Lines.empty() || m_Lines.back() != "data")
                m_Lines.push_back("data");
            m_Changed.notify_all();
        }
        if (cancelOnData)
            connection.Cancel();
    }
    void DidFinishLoading(URLConnection&) override { Add("finished"); }
    void DidFailWithError(URLConnection&, const URLError& error) override
    {
        Add("failed " + std::to_string(error.code) + " " + error.description);
    }

    // True when a finished or failed line arrived in time.
    bool WaitForEnd(int milliseconds = 10000)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] {
            return !m_Lines.empty() && (m_Lines.back() == "finished" || m_Lines.back().compare(0, 6, "failed") == 0);
        });
    }
    bool WaitForData(int milliseconds = 10000)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !body.empty(); });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }

    bool followRedirects = true;
    bool cancelOnData = false;
    std::string body;

private:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(line);
        m_Changed.notify_all();
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Lines;
};

static std::shared_ptr<URLConnection> StartURLTestConnection(URLOperationQueue& queue, const URLRequest& request, RecordingURLDelegate& delegate)
{
    std::shared_ptr<URLConnection> connection = URLConnection::Create(request, &delegate);
    connection->SetDelegateQueue(&queue);
    connection->Start();
    return connection;
}

TEST(URLConnectionLocal, DeliversResponseDataAndEndAndFollowsRedirects)
{
    HttpTestServer server([](const HttpTestRequest& request) {
        if (request.path == "/moved")
        {
            HttpTestResponse response = HttpTestResponse::Text(302, "Found", "ignored");
            response.headers.emplace_back("Location", "/target");
            return response;
        }
        return HttpTestResponse::Text(200, "OK", "body of " + request.path + " " + request.method + " " + request.body);
    });
    URLOperationQueue queue("test web", 2);

    RecordingURLDelegate plain;
    URLRequest post(server.URL("/post"));
    post.SetHTTPMethod("PUT");
    post.SetHTTPBody("abc", 3);
    auto first = StartURLTestConnection(queue, post, plain);
    ASSERT_TRUE(plain.WaitForEnd());
    EXPECT_EQ((std::vector<std::string>{ "response 200 http", "data", "finished" }), plain.Lines());
    EXPECT_EQ("body of /post PUT abc", plain.body);

    RecordingURLDelegate redirected;
    auto second = StartURLTestConnection(queue, URLRequest(server.URL("/moved")), redirected);
    ASSERT_TRUE(redirected.WaitForEnd());
    EXPECT_EQ((std::vector<std::string>{ "redirect 302 " + server.URL("/target"), "response 200 http", "data", "finished" }), redirected.Lines());
    EXPECT_EQ("body of /target GET ", redirected.body);

    RecordingURLDelegate stopped;
    stopped.followRedirects = false;
    auto third = StartURLTestConnection(queue, URLRequest(server.URL("/moved")), stopped);
    ASSERT_TRUE(stopped.WaitForEnd());
    EXPECT_EQ((std::vector<std::string>{ "redirect 302 " + server.URL("/target"), "response 302 http", "finished" }), stopped.Lines());
}

TEST(URLConnectionLocal, BasicChallengeAnsweredWithCredentialThenCancelled)
{
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse response = HttpTestResponse::Text(401, "Unauthorized", "no");
        response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"vault\"");
        return response;
    });
    URLOperationQueue queue("test auth", 1);
    RecordingURLDelegate delegate;
    auto connection = StartURLTestConnection(queue, URLRequest(server.URL("/secret")), delegate);
    ASSERT_TRUE(delegate.WaitForEnd());
    EXPECT_EQ((std::vector<std::string>{ "challenge HTTPBasic vault 0", "challenge HTTPBasic vault 1",
        "failed -1012 The authentication challenge was cancelled." }), delegate.Lines());
    const std::vector<HttpTestRequest> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(nullptr, requests[0].Header("Authorization"));
    ASSERT_NE(nullptr, requests[1].Header("Authorization"));
    EXPECT_EQ("Basic dXNlcjpwYXNz", *requests[1].Header("Authorization"));
}

TEST(URLConnectionLocal, FailuresCarryTheirCodes)
{
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse response = HttpTestResponse::Text(200, "OK", "late");
        response.delayMilliseconds = 5000;
        return response;
    });
    URLOperationQueue queue("test fail", 2);

    RecordingURLDelegate slow;
    URLRequest request(server.URL("/slow"));
    request.SetTimeoutInterval(1.0);
    auto timed = StartURLTestConnection(queue, request, slow);
    ASSERT_TRUE(slow.WaitForEnd());
    EXPECT_EQ((std::vector<std::string>{ "failed -1001 The request timed out." }), slow.Lines());

    // A port nobody listens on: the server's, once it is gone.
    const std::string closed = server.URL("/");
    server.Stop();
    RecordingURLDelegate refused;
    auto failed = StartURLTestConnection(queue, URLRequest(closed), refused);
    ASSERT_TRUE(refused.WaitForEnd());
    EXPECT_EQ((std::vector<std::string>{ "failed -1004 Could not connect to the server." }), refused.Lines());
}

TEST(URLConnectionLocal, QueueRunsAtMostItsLimitAtOnce)
{
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse response = HttpTestResponse::Text(200, "OK", "x");
        response.delayMilliseconds = 150;
        return response;
    });
    URLOperationQueue queue("test limit", 3);
    EXPECT_EQ(3, queue.GetMaxConcurrentOperationCount());
    std::vector<std::unique_ptr<RecordingURLDelegate> > delegates;
    std::vector<std::shared_ptr<URLConnection> > connections;
    for (int i = 0; i < 10; ++i)
    {
        delegates.emplace_back(new RecordingURLDelegate());
        connections.push_back(StartURLTestConnection(queue, URLRequest(server.URL("/" + std::to_string(i))), *delegates.back()));
    }
    for (auto& delegate : delegates)
    {
        ASSERT_TRUE(delegate->WaitForEnd());
        EXPECT_EQ("finished", delegate->Lines().back());
    }
    EXPECT_EQ(3, server.MaxConcurrent());
    // Started in order, so served in order within each wave of three.
    EXPECT_EQ(10u, server.Requests().size());
}

TEST(URLConnectionLocal, NoDelegateCallAfterCancelReturns)
{
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse response = HttpTestResponse::Text(200, "OK", std::string(64 * 1024, 'z'));
        response.chunkSize = 1024;
        response.chunkDelayMilliseconds = 20;
        return response;
    });
    URLOperationQueue queue("test cancel", 2);

    RecordingURLDelegate outside;
    auto connection = StartURLTestConnection(queue, URLRequest(server.URL("/stream")), outside);
    ASSERT_TRUE(outside.WaitForData());
    connection->Cancel();
    const std::vector<std::string> atCancel = outside.Lines();
    const size_t bodyAtCancel = outside.body.size();
    connection->Cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(atCancel, outside.Lines());
    EXPECT_EQ(bodyAtCancel, outside.body.size());

    // Cancelled from inside its own data call: nothing follows that call.
    RecordingURLDelegate inside;
    inside.cancelOnData = true;
    auto self = StartURLTestConnection(queue, URLRequest(server.URL("/stream")), inside);
    ASSERT_TRUE(inside.WaitForData());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ((std::vector<std::string>{ "response 200 http", "data" }), inside.Lines());
    EXPECT_EQ(1024u, inside.body.size());
}

TEST(URLConnectionLocal, UserInformationInTheUrlIsNeverSent)
{
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Text(200, "OK", "open"); });
    URLOperationQueue queue("test userinfo", 1);
    for (const char* userInfo : { "user:pass@", "us%01er:pass@", ":pass@" })
    {
        SCOPED_TRACE(userInfo);
        RecordingURLDelegate delegate;
        const std::string url = "http://" + std::string(userInfo) + "127.0.0.1:" + std::to_string(server.Port()) + "/open";
        auto connection = StartURLTestConnection(queue, URLRequest(url), delegate);
        ASSERT_TRUE(delegate.WaitForEnd());
        ASSERT_EQ(1u, delegate.Lines().size());
        EXPECT_EQ(0u, delegate.Lines()[0].find("failed -1000 ")) << delegate.Lines()[0];
    }
    EXPECT_TRUE(server.Requests().empty());
}
