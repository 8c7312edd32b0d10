// While it lives, no regular file of the process may grow past a few bytes:
// a write past the limit fails with "File too large" instead of ending the
// process. It makes a file write fail for the tests, which run as root
// (permissions do not stop root; this limit does). Test thread only; it
// holds for every thread of the process.
//
//     {
//         FileSizeLimit limit;
//         EXPECT_FALSE(defaults.Synchronize(error));
//     }
#pragma once

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes = 8)
    {
        getrlimit(RLIMIT_FSIZE, &m_Saved);
        m_SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_Saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_Saved);
        std::signal(SIGXFSZ, m_SavedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_Saved;
    void (*m_SavedHandler)(int);
};
