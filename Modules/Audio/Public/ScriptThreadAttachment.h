// Attaches a kit thread (the mixer thread, the stream thread) to a script
// domain for the length of one callback into scripts, and detaches it
// again. A thread that is already attached (the main thread) is left as it
// is; a null domain attaches nothing.
//
//   ScriptThreadAttachment attachment(domain);
//   ... call the script ...
#pragma once

#include "Runtime/Mono/Bridge/ScriptingApi.h"

class ScriptThreadAttachment
{
public:
    explicit ScriptThreadAttachment(void* domain)
        : m_Thread(nullptr)
    {
        if (domain != nullptr && !ScriptingThreadIsAttached())
            m_Thread = ScriptingThreadAttach(static_cast<ScriptingDomain*>(domain));
    }
    ~ScriptThreadAttachment()
    {
        if (m_Thread != nullptr)
            ScriptingThreadDetach(m_Thread);
    }
    ScriptThreadAttachment(const ScriptThreadAttachment&) = delete;
    ScriptThreadAttachment& operator=(const ScriptThreadAttachment&) = delete;

private:
    ScriptingThread* m_Thread;
};
