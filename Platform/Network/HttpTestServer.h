// A small threaded HTTP/1.1 server on 127.0.0.1 for the tests and the
// benchmark of the URL-connection layer: an ephemeral port, one thread per
// connection, one request per connection ("Connection: close"), answers
// from a handler. It records every request and the most requests it was
// answering at once.
//
// Threading: the handler runs on the connection threads. Stop (or the
// destructor) wakes delayed answers and joins every thread.
//
//   HttpTestServer server([](const HttpTestRequest& r) { return HttpTestResponse::Text(404, "Not Found", "missing"); });
//   std::string url = server.URL("/file");
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One request as ReadRequest fills it: the method and path from the request line, and the headers
// in arrival order with leading spaces cut from each value. The body holds every byte after the
// blank line, and reading continues until there are at least Content-Length of them.
struct HttpTestRequest
{
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string> > headers;
    std::string body;

    // Case-insensitive; null when absent.
    const std::string* Header(const std::string& name) const
    {
        for (const auto& header : headers)
        {
            // The size check comes first, so strncasecmp over name.size() compares whole names.
            // "Content-Length" matches "content-length" but not "Content-Length-X".
            if (header.first.size() == name.size() && strncasecmp(header.first.c_str(), name.c_str(), name.size()) == 0)
                return &header.second;
        }
        // The returned pointer points into headers, so it stays valid only while that vector is
        // not changed.
        return nullptr;
    }
};

// What the handler returns. Answer writes the status line, these headers, a Content-Length unless
// it is omitted, and "Connection: close", in that order.
struct HttpTestResponse
{
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string> > headers;
    std::string body;
    // Waits this long before answering (cut short by Stop).
    int delayMilliseconds = 0;
    // Sends the body in chunks of this size with a pause between them.
    size_t chunkSize = 0;
    // Used only between chunks, never before the first one. With chunkSize 0 the body goes out in
    // one piece, so this pause never happens.
    int chunkDelayMilliseconds = 0;
    // Leaves out "Content-Length": the body ends when the connection closes.
    bool omitContentLength = false;

    // Adds only Content-Type. Answer adds Content-Length from the body later.
    static HttpTestResponse Text(int status, const std::string& reason, const std::string& body)
    {
        HttpTestResponse response;
        response.status = status;
        response.reason = reason;
        response.body = body;
        response.headers.emplace_back("Content-Type", "text/plain");
        return response;
    }
};

class HttpTestServer
{
public:
    // Called once per request on that connection's own thread, so requests that overlap call the
    // handler at the same time.
    typedef std::function<HttpTestResponse(const HttpTestRequest&)> Handler;

    explicit HttpTestServer(Handler handler)
        : m_Handler(std::move(handler))
    {
        // If socket, bind, listen or getsockname fails, m_Port stays 0. The acceptor thread still
        // starts, and its first accept fails, so the thread returns at once.
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        // SO_REUSEADDR keeps sockets that linger in TIME_WAIT from blocking the bind.
        setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address;
        std::memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free ephemeral port. getsockname reads back which port it
        // picked.
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        // The backlog of 256 lets many clients connect at once before the acceptor has reached
        // them.
        if (bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(m_Listen, 256) == 0
            && getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        {
            m_Port = ntohs(address.sin_port);
        }
        // Started last, once m_Listen and m_Port are set, because Accept reads m_Listen straight
        // away.
        m_Acceptor = std::thread([this] { Accept(); });
    }

    // Stopping here means no thread that captured this outlives the object.
    ~HttpTestServer() { Stop(); }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // 0 when the server could not listen.
    int Port() const { return m_Port; }
    std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

    // A copy is taken under the lock, so the caller gets a snapshot while connection threads may
    // still be adding requests.
    std::vector<HttpTestRequest> Requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    // A request counts as active from when it is recorded until its delay ends. The handler call
    // and the delay fall inside that window; sending the answer does not.
    int MaxConcurrent()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_MaxActive;
    }

    // m_Stopped is set under the mutex, so only the first call goes on. A later Stop, or the
    // destructor after an explicit Stop, returns at once.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Stopped)
                return;
            m_Stopped = true;
        }
        // Wakes every Sleep, so delayed answers give up instead of running out their delay.
        m_Wake.notify_all();
        // Shutting down and closing the listening socket makes the blocked accept fail, which ends
        // the Accept loop.
        shutdown(m_Listen, SHUT_RDWR);
        close(m_Listen);
        // The acceptor is the only thread that adds to m_Clients. Joining it before the swap means
        // no client thread can be added after the swap.
        m_Acceptor.join();
        std::vector<std::thread> clients;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // The threads are joined outside the lock, because Serve and Sleep take m_Mutex and
            // joining under it would deadlock.
            clients.swap(m_Clients);
        }
        for (std::thread& client : clients)
            client.join();
    }

private:
    void Accept()
    {
        for (;;)
        {
            // accept blocks without the lock. m_Stopped is checked afterwards, under the same lock
            // Stop uses, so a connection accepted once Stop has begun is closed without being
            // served.
            const int client = accept(m_Listen, nullptr, nullptr);
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (client < 0 || m_Stopped)
            {
                if (client >= 0)
                    close(client);
                return;
            }
            // Added under the lock because Stop swaps m_Clients out under the same lock.
            m_Clients.emplace_back([this, client] { Serve(client); });
        }
    }

    // False when the server stopped during the wait.
    bool Sleep(int milliseconds)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // With the predicate, wait_for returns true once m_Stopped is set, so Sleep returns false.
        // With 0 ms the predicate is checked once, and the result is simply whether the server has
        // not stopped.
        return !m_Wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_Stopped; });
    }

    static bool SendAll(int socket, const char* data, size_t length)
    {
        while (length > 0)
        {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would end the process. The loop covers partial sends.
            const ssize_t sent = send(socket, data, length, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            length -= size_t(sent);
        }
        return true;
    }

    static bool ReadRequest(int socket, HttpTestRequest& request)
    {
        std::string data;
        char buffer[4096];
        size_t headerEnd;
        // Reads until the blank line that ends the headers. A close or error before that yields
        // false, and the connection is closed without an answer.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
        {
            const ssize_t got = recv(socket, buffer, sizeof(buffer), 0);
            if (got <= 0)
                return false;
            data.append(buffer, size_t(got));
        }
        size_t lineEnd = data.find("\r\n");
        const std::string requestLine = data.substr(0, lineEnd);
        const size_t space = requestLine.find(' ');
        request.method = requestLine.substr(0, space);
        // The path is the text between the first and the last space. "GET /file HTTP/1.1" gives
        // method "GET" and path "/file".
        request.path = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
        // lineEnd always sits on the CRLF that ends the previous line. The loop stops once it
        // reaches headerEnd, the first CRLF of the blank-line sequence.
        while (lineEnd < headerEnd)
        {
            const size_t next = data.find("\r\n", lineEnd + 2);
            const std::string line = data.substr(lineEnd + 2, next - lineEnd - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                request.headers.emplace_back(line.substr(0, colon), line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos ? line.size() : line.find_first_not_of(' ', colon + 1)));
            lineEnd = next;
        }
        // Skips the four bytes of "\r\n\r\n". What follows may already be part or all of the body.
        request.body = data.substr(headerEnd + 4);
        const std::string* length = request.Header("Content-Length");
        // Without Content-Length, expected is 0 and no more reads happen.
        const size_t expected = length != nullptr ? size_t(std::stoul(*length)) : 0;
        while (request.body.size() < expected)
        {
            const ssize_t got = recv(socket, buffer, sizeof(buffer), 0);
            if (got <= 0)
                return false;
            request.body.append(buffer, size_t(got));
        }
        return true;
    }

    void Serve(int socket)
    {
        HttpTestRequest request;
        if (ReadRequest(socket, request))
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Requests.push_back(request);
                // The request is recorded and counted in one locked step, before the handler runs,
                // so Requests shows it even while its answer is delayed.
                m_MaxActive = std::max(m_MaxActive, ++m_Active);
            }
            const HttpTestResponse response = m_Handler(request);
            // With no delay, Sleep returns at once, and its result is whether the server is still
            // running.
            const bool answer = Sleep(response.delayMilliseconds);
            {
                // Before the answer: once the client has it, it may start its
                // next request while this thread is still closing the socket.
                std::lock_guard<std::mutex> lock(m_Mutex);
                --m_Active;
            }
            // After a Stop no answer goes out. The client sees the connection close with no
            // response.
            if (answer)
                Answer(socket, response);
        }
        // With omitContentLength the client finds the end of the body only at this close.
        shutdown(socket, SHUT_RDWR);
        close(socket);
    }

    void Answer(int socket, const HttpTestResponse& response)
    {
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
        for (const auto& header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        if (!response.omitContentLength)
            head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        // The head goes out in full before any body bytes. A failed send ends the answer.
        if (!SendAll(socket, head.data(), head.size()))
            return;
        // chunkSize 0 means the whole body in one piece, and the max keeps the step from being 0.
        // A 10-byte body with chunkSize 4 goes out as 4, 4 and 2 bytes, with a pause before the
        // second and the third piece.
        const size_t chunk = response.chunkSize > 0 ? response.chunkSize : std::max<size_t>(response.body.size(), 1);
        for (size_t at = 0; at < response.body.size(); at += chunk)
        {
            // A Stop during a pause ends the answer early, so the client gets a short body.
            if (at > 0 && response.chunkDelayMilliseconds > 0 && !Sleep(response.chunkDelayMilliseconds))
                return;
            if (!SendAll(socket, response.body.data() + at, std::min(chunk, response.body.size() - at)))
                return;
        }
    }

    Handler m_Handler;
    // Stays -1 when socket fails.
    int m_Listen = -1;
    // Written only in the constructor, before the acceptor thread starts.
    int m_Port = 0;
    std::thread m_Acceptor;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    // m_Mutex guards this flag and the four fields below it.
    bool m_Stopped = false;
    std::vector<std::thread> m_Clients;
    std::vector<HttpTestRequest> m_Requests;
    int m_Active = 0;
    int m_MaxActive = 0;
};
