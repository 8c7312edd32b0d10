#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Constant-initialised, so registrations from static constructors of any file
// find it ready whatever the construction order; trivially destructible, so it
// outlives every static destructor.
#if defined(__clang__)
[[clang::require_constant_initialization]]
#else
__constinit
#endif
RuntimeInitializeAndCleanupTable s_ProcessRuntimeInitializeAndCleanupTable;

// The source line the limit report carries, kept stable for log readers.
const int32_t kRegisterLimitReportLine = 34;
}

void RuntimeInitializeAndCleanupTable::Register(RuntimeInitializeAndCleanupFunction init, RuntimeInitializeAndCleanupFunction cleanup, int32_t order, void* userData)
{
    if (m_Count >= kMaxRecords)
    {
        // Built on the stack: this runs in static constructors, and the
        // process is about to end anyway.
        char message[128];
        snprintf(message, sizeof(message), "RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d", int(m_Count), int(kMaxRecords));
        LogEntry(message, 0, __FILE__, kRegisterLimitReportLine, kLogModeError | kLogModeFatal);
        exit(-1);
    }

    Record& record = m_Records[m_Count];
    record.order = order;
    record.userData = userData;
    record.init = init;
    record.cleanup = cleanup;
    record.initialized = false;
    ++m_Count;
}

// Insertion sort: stable, in place and allocation-free, which matters before
// the heaps exist; 500 records at most.
void RuntimeInitializeAndCleanupTable::SortByOrder()
{
    const int32_t count = m_Count;
    for (int32_t i = 1; i < count; ++i)
    {
        const Record moving = m_Records[i];
        int32_t j = i;
        while (j > 0 && m_Records[j - 1].order > moving.order)
        {
            m_Records[j] = m_Records[j - 1];
            --j;
        }
        m_Records[j] = moving;
    }
}

void RuntimeInitializeAndCleanupTable::ExecuteInitializations()
{
    SortByOrder();
    // m_Count is re-read on every step: an init may register further records,
    // which then run in this same walk.
    for (int32_t i = 0; i < m_Count; ++i)
    {
        Record& record = m_Records[i];
        if (record.init == nullptr || record.initialized)
            continue;
        record.init(record.userData);
        record.initialized = true;
    }
}

void RuntimeInitializeAndCleanupTable::ExecuteCleanup()
{
    for (int32_t i = m_Count - 1; i >= 0; --i)
    {
        const Record& record = m_Records[i];
        if (record.cleanup != nullptr)
            record.cleanup(record.userData);
    }
}

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(RuntimeInitializeAndCleanupFunction init, RuntimeInitializeAndCleanupFunction cleanup, int32_t order, void* userData)
{
    Register(init, cleanup, order, userData);
}

void RegisterRuntimeInitializeAndCleanup::Register(RuntimeInitializeAndCleanupFunction init, RuntimeInitializeAndCleanupFunction cleanup, int32_t order, void* userData)
{
    s_ProcessRuntimeInitializeAndCleanupTable.Register(init, cleanup, order, userData);
}

void RegisterRuntimeInitializeAndCleanup::ExecuteInitializations()
{
    s_ProcessRuntimeInitializeAndCleanupTable.ExecuteInitializations();
}

void RegisterRuntimeInitializeAndCleanup::ExecuteCleanup()
{
    s_ProcessRuntimeInitializeAndCleanupTable.ExecuteCleanup();
}

RuntimeInitializeAndCleanupTable& RegisterRuntimeInitializeAndCleanup::GetProcessTable()
{
    return s_ProcessRuntimeInitializeAndCleanupTable;
}
