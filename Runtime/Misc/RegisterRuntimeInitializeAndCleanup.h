// Ordered set-up and tear-down of process-wide state. Code that owns a global
// table, pool or lazily built set registers an initialisation and a clean-up
// function from a static constructor instead of building the state there
// (static constructors run in no defined order across files). Start-up runs
// the initialisations by ascending order value once the memory manager and the
// file system exist, and again after module registration for records added
// meanwhile; shut-down runs every clean-up in reverse.
//
// Threading: main thread only, before the engine's threads start; no lock.
// Limits: 500 records per table. The 501st registration logs the limit and
// ends the process with exit code -1. The table allocates nothing.
//
//   static void InitMyTable(void*);
//   static void CleanupMyTable(void*);
//   static RegisterRuntimeInitializeAndCleanup s_MyTableRegistration(InitMyTable, CleanupMyTable, 0);
#pragma once

#include <cstdint>

typedef void (*RuntimeInitializeAndCleanupFunction)(void* userData);

// One registry table. The process uses a single constant-initialised instance
// through RegisterRuntimeInitializeAndCleanup; tests may build their own.
class RuntimeInitializeAndCleanupTable
{
public:
    enum { kMaxRecords = 500 };

    struct Record
    {
        int32_t order = 0;
        void* userData = nullptr;
        RuntimeInitializeAndCleanupFunction init = nullptr;
        RuntimeInitializeAndCleanupFunction cleanup = nullptr;
        bool initialized = false;
    };

    constexpr RuntimeInitializeAndCleanupTable() {}

    void Register(RuntimeInitializeAndCleanupFunction init, RuntimeInitializeAndCleanupFunction cleanup, int32_t order, void* userData);
    // Sorts by ascending order (equal orders keep registration order) and runs
    // every init that has not run yet.
    // Records an init registers run later in the same walk, unsorted.
    void ExecuteInitializations();
    // Every non-null cleanup, last record first, whether or not its init ran.
    void ExecuteCleanup();

    int32_t GetCount() const { return m_Count; }
    const Record& GetRecord(int32_t index) const { return m_Records[index]; }

private:
    void SortByOrder();

    Record m_Records[kMaxRecords] = {};
    int32_t m_Count = 0;
};

// The process-wide registry. Constructing a static object of this class
// registers a pair of functions; the static entry points act on the process
// table, which is usable from any static constructor.
class RegisterRuntimeInitializeAndCleanup
{
public:
    RegisterRuntimeInitializeAndCleanup(RuntimeInitializeAndCleanupFunction init, RuntimeInitializeAndCleanupFunction cleanup, int32_t order = 0, void* userData = nullptr);

    static void Register(RuntimeInitializeAndCleanupFunction init, RuntimeInitializeAndCleanupFunction cleanup, int32_t order, void* userData);
    static void ExecuteInitializations();
    static void ExecuteCleanup();

    static RuntimeInitializeAndCleanupTable& GetProcessTable();
};
