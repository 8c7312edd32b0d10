#include "Platform/Network/URLOperationQueue.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>

#include "Platform/Network/URLConnection.h"

static void InitURLConnectionLayerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

URLOperationQueue::URLOperationQueue(const std::string& name, int maxConcurrentOperationCount)
    : m_Name(name)
    , m_MaxConcurrent(std::max(1, maxConcurrentOperationCount))
{
    InitURLConnectionLayerOnce();
    m_Multi = curl_multi_init();
    m_Worker = std::thread([this] { Run(); });
}

URLOperationQueue::~URLOperationQueue()
{
    m_Quit = true;
    curl_multi_wakeup(static_cast<CURLM*>(m_Multi));
    m_Worker.join();
    for (auto& connection : m_Running)
        connection->ReleaseTransfer();
    m_Running.clear();
    m_Waiting.clear();
    curl_multi_cleanup(static_cast<CURLM*>(m_Multi));
}

void URLOperationQueue::Enqueue(const std::shared_ptr<URLConnection>& connection)
{
    {
        std::lock_guard<std::mutex> lock(m_PostMutex);
        m_PostedStarts.push_back(connection);
    }
    curl_multi_wakeup(static_cast<CURLM*>(m_Multi));
}

void URLOperationQueue::PostCancel(const std::shared_ptr<URLConnection>& connection)
{
    {
        std::lock_guard<std::mutex> lock(m_PostMutex);
        m_PostedCancels.push_back(connection);
    }
    curl_multi_wakeup(static_cast<CURLM*>(m_Multi));
}

bool URLOperationQueue::AddTransfer(URLConnection& connection)
{
    return curl_multi_add_handle(static_cast<CURLM*>(m_Multi), static_cast<CURL*>(connection.m_Easy)) == CURLM_OK;
}

void URLOperationQueue::RemoveTransfer(URLConnection& connection)
{
    curl_multi_remove_handle(static_cast<CURLM*>(m_Multi), static_cast<CURL*>(connection.m_Easy));
}

void URLOperationQueue::TakePosted()
{
    std::vector<std::shared_ptr<URLConnection> > starts;
    std::vector<std::shared_ptr<URLConnection> > cancels;
    {
        std::lock_guard<std::mutex> lock(m_PostMutex);
        starts.swap(m_PostedStarts);
        cancels.swap(m_PostedCancels);
    }
    for (auto& connection : starts)
        m_Waiting.push_back(connection);
    for (auto& connection : cancels)
    {
        m_Waiting.erase(std::remove(m_Waiting.begin(), m_Waiting.end(), connection), m_Waiting.end());
        auto running = std::find(m_Running.begin(), m_Running.end(), connection);
        if (running != m_Running.end())
            (*running)->End();
    }
}

void URLOperationQueue::StartWaiting()
{
    while (!m_Waiting.empty() && int(m_Running.size()) < m_MaxConcurrent)
    {
        std::shared_ptr<URLConnection> connection = m_Waiting.front();
        m_Waiting.pop_front();
        if (connection->IsCancelled())
            continue;
        m_Running.push_back(connection);
        connection->BeginOnWorker();
        // A connection that ended at once frees its place for the next.
        m_Running.erase(std::remove_if(m_Running.begin(), m_Running.end(),
            [](const std::shared_ptr<URLConnection>& c) { return c->m_Ended.load(); }), m_Running.end());
    }
}

void URLOperationQueue::Run()
{
    const std::string threadName = m_Name.substr(0, 15);
    pthread_setname_np(pthread_self(), threadName.c_str());
    CURLM* multi = static_cast<CURLM*>(m_Multi);
    while (!m_Quit)
    {
        TakePosted();
        m_Running.erase(std::remove_if(m_Running.begin(), m_Running.end(),
            [](const std::shared_ptr<URLConnection>& c) { return c->m_Ended.load(); }), m_Running.end());
        StartWaiting();

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        bool anyDone = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
        {
            if (message->msg != CURLMSG_DONE)
                continue;
            // The message does not survive the handle's removal: copy it first.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            char* owner = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
            URLConnection* connection = reinterpret_cast<URLConnection*>(owner);
            if (connection != nullptr)
                connection->TransferDone(result);
            anyDone = true;
        }
        if (!anyDone)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}
