// An operation queue of the URL-connection layer: one worker thread driving
// one libcurl multi handle, on which the delegate calls of its connections
// run. At most GetMaxConcurrentOperationCount connections transfer at once;
// later ones wait in the order they were started.
//
// Threading: Start and Cancel post to the worker from any thread. The
// destructor stops the worker and drops the connections still queued or
// running without a further delegate call.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class URLConnection;

class URLOperationQueue
{
public:
    // `name` names the worker thread (cut to the 15 characters Linux
    // allows); a limit below 1 counts as 1.
    URLOperationQueue(const std::string& name, int maxConcurrentOperationCount);
    ~URLOperationQueue();

    URLOperationQueue(const URLOperationQueue&) = delete;
    URLOperationQueue& operator=(const URLOperationQueue&) = delete;

    const std::string& GetName() const { return m_Name; }
    int GetMaxConcurrentOperationCount() const { return m_MaxConcurrent; }
    bool IsWorkerThread() const { return std::this_thread::get_id() == m_Worker.get_id(); }

private:
    friend class URLConnection;

    void Enqueue(const std::shared_ptr<URLConnection>& connection);
    void PostCancel(const std::shared_ptr<URLConnection>& connection);
    // On the worker: a transfer of the connection starts or stops.
    bool AddTransfer(URLConnection& connection);
    void RemoveTransfer(URLConnection& connection);

    void Run();
    void TakePosted();
    void StartWaiting();

    std::string m_Name;
    int m_MaxConcurrent;
    void* m_Multi;
    std::thread m_Worker;
    std::atomic<bool> m_Quit{false};

    std::mutex m_PostMutex;
    std::vector<std::shared_ptr<URLConnection> > m_PostedStarts;
    std::vector<std::shared_ptr<URLConnection> > m_PostedCancels;

    // Worker-thread state.
    std::deque<std::shared_ptr<URLConnection> > m_Waiting;
    std::vector<std::shared_ptr<URLConnection> > m_Running;
};
