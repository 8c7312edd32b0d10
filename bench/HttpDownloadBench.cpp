// Throughput of the shell's web connections: 100 downloads of 1 MiB each
// from a local server on 127.0.0.1, all started at once through the
// transport's entry points and run on the web queue. The counters report the
// most downloads the server saw at once against the queue's limit; a run
// where that limit was exceeded fails.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "Classes/Mirux/WWWConnection.h"
#include "Classes/Mirux/WWWConnectionTransport.h"
#include "Platform/Network/HttpTestServer.h"
#include "Runtime/Logging/ConsolePrint.h"

namespace
{
const int kHttpBenchDownloads = 100;
const size_t kHttpBenchBytes = 1024 * 1024;

// The per-request warning about http would drown the report.
bool HttpBenchDropConsole(int, const char*, va_list)
{
    return false;
}

class CountingTransport : public TransportiPhone
{
public:
    std::atomic<uint64_t> bytes{0};
    std::atomic<int> failures{0};

protected:
    void ResponseStatus(int64_t, const char*) override { ++failures; }
    void ResponseHeaders(int64_t, uint32_t, const char*) override {}
    void ReceiveData(const void*, uint32_t length, uint32_t) override { bytes += length; }
    void SendProgress(int64_t, int64_t) override {}
    void Failure(int32_t, const char*) override { ++failures; }
    void Finished() override {}
};

void HttpDownloadConcurrent(benchmark::State& state)
{
    const std::string payload(kHttpBenchBytes, 'm');
    HttpTestServer server([&payload](const HttpTestRequest&) {
        HttpTestResponse response;
        response.body = payload;
        return response;
    });
    if (server.Port() == 0)
    {
        state.SkipWithError("The local server could not listen");
        return;
    }
    const std::string url = server.URL("/payload");
    const ConsoleCallback previousConsole = GetConsoleCallback();
    SetConsoleCallback(&HttpBenchDropConsole);
    uint64_t total = 0;
    for (auto _ : state)
    {
        CountingTransport transport;
        std::vector<void*> handles;
        for (int i = 0; i < kHttpBenchDownloads; ++i)
        {
            void* handle = CreateWebConnection(&transport, "GET", WWWHeaderDictionary(), url.c_str());
            SendWebRequestBody(handle, nullptr, 0, false, 60);
            handles.push_back(handle);
        }
        for (void* handle : handles)
        {
            WaitForWebConnection(handle);
            ReleaseWebConnection(handle);
        }
        if (transport.failures.load() != 0 || transport.bytes.load() != kHttpBenchDownloads * kHttpBenchBytes)
        {
            SetConsoleCallback(previousConsole);
            state.SkipWithError("A download failed or came back short");
            return;
        }
        total += transport.bytes.load();
    }
    SetConsoleCallback(previousConsole);
    const int limit = GetWWWWebOperationQueue().GetMaxConcurrentOperationCount();
    state.SetBytesProcessed(int64_t(total));
    state.counters["max_concurrent"] = server.MaxConcurrent();
    state.counters["queue_limit"] = limit;
    if (server.MaxConcurrent() > limit)
        state.SkipWithError("The web queue ran more downloads at once than its limit");
}
}

BENCHMARK(HttpDownloadConcurrent)->Unit(benchmark::kMillisecond)->UseRealTime();
