/*
 * Drives private registry tables with probes whose init and cleanup append "+name" and "-name" to
 * an event list. Each test compares the joined events with the expected order, and a probe can
 * also register a further record from inside its init. Separate tests cover the 500-record limit
 * in a death test and a static registration on the process table.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
class RegistryTest : public ::testing::Test
{
protected:
    // Each record's userData points at a probe; its test pointer lets the static callbacks reach
    // the fixture's table and event list.
    struct Probe
    {
        RegistryTest* test;
        std::string name;
        // Registered by this probe's init into the same table, when set.
        Probe* registersOnInit;
        int32_t registerOrder;
    };

    Probe& AddProbe(const std::string& name, int32_t order, bool withInit = true, bool withCleanup = true)
    {
        Probe& probe = MakeProbe(name);
        m_Table->Register(withInit ? &Init : nullptr, withCleanup ? &Cleanup : nullptr, order, &probe);
        return probe;
    }

    Probe& MakeProbe(const std::string& name)
    {
        // Probes live behind unique_ptr, so the addresses handed to the table stay valid when the
        // vector grows.
        m_Probes.push_back(std::unique_ptr<Probe>(new Probe{ this, name, nullptr, 0 }));
        return *m_Probes.back();
    }

    std::string TakeEvents()
    {
        std::string joined;
        for (const std::string& e : m_Events)
            joined += (joined.empty() ? "" : " ") + e;
        m_Events.clear();
        return joined;
    }

    static void Init(void* userData)
    {
        Probe* probe = static_cast<Probe*>(userData);
        probe->test->m_Events.push_back("+" + probe->name);
        // The new record is appended while the walk is running, and the walk re-reads the count,
        // so it reaches the record in the same pass.
        if (probe->registersOnInit != nullptr)
            probe->test->m_Table->Register(&Init, &Cleanup, probe->registerOrder, probe->registersOnInit);
    }

    static void Cleanup(void* userData)
    {
        Probe* probe = static_cast<Probe*>(userData);
        probe->test->m_Events.push_back("-" + probe->name);
    }

    // Each fixture builds its own table, so these tests never touch the process table.
    std::unique_ptr<RuntimeInitializeAndCleanupTable> m_Table{ new RuntimeInitializeAndCleanupTable() };
    std::vector<std::unique_ptr<Probe>> m_Probes;
    std::vector<std::string> m_Events;
};

bool s_ProcessRecordInitialized = false;
void InitProcessRecord(void*)
{
    s_ProcessRecordInitialized = true;
}
// Registered into the process table by a static constructor, before any test runs.
RegisterRuntimeInitializeAndCleanup s_ProcessRecord(&InitProcessRecord, nullptr, 0, nullptr);

void PrintLogEntryToStderr(const LogEntryData& entry, LogType, bool)
{
    // EXPECT_EXIT matches its regex against the child's stderr, so the logged mode, line and
    // message are printed there.
    fprintf(stderr, "logged mode 0x%x line %d: %s\n", unsigned(entry.mode), int(entry.line), entry.message);
}
}

TEST_F(RegistryTest, InitialisesByAscendingOrderAndCleansUpInReverse)
{
    AddProbe("1", 1);
    AddProbe("-2", -2);
    AddProbe("0", 0);
    AddProbe("-1", -1);
    m_Table->ExecuteInitializations();
    // Orders 1, -2, 0, -1 sort to -2, -1, 0, 1, and cleanup walks that sorted array backwards.
    EXPECT_EQ("+-2 +-1 +0 +1", TakeEvents());
    m_Table->ExecuteCleanup();
    EXPECT_EQ("-1 -0 --1 --2", TakeEvents());
}

TEST_F(RegistryTest, EqualOrdersKeepRegistrationOrder)
{
    AddProbe("a", 0);
    AddProbe("late", 1);
    AddProbe("b", 0);
    AddProbe("c", 0);
    m_Table->ExecuteInitializations();
    // The insertion sort only moves a record past strictly greater orders, so a, b and c keep
    // their registration order.
    EXPECT_EQ("+a +b +c +late", TakeEvents());
}

TEST_F(RegistryTest, RecordsRegisteredDuringTheWalkRunInTheSameWalk)
{
    Probe& first = AddProbe("first", 0);
    AddProbe("last", 5);
    first.registersOnInit = &MakeProbe("added");
    first.registerOrder = -10;   // not sorted in: it runs after every sorted record
    m_Table->ExecuteInitializations();
    // added (order -10) is appended after last and run in the same walk without being sorted.
    EXPECT_EQ("+first +last +added", TakeEvents());
    EXPECT_EQ(3, m_Table->GetCount());

    // The next pass sorts it to the front and runs nothing twice.
    m_Table->ExecuteInitializations();
    // The second sort moves added to the front, but every record is already marked, so nothing
    // runs.
    EXPECT_EQ("", TakeEvents());
    m_Table->ExecuteCleanup();
    // This is the reverse of the sorted array added, first, last.
    EXPECT_EQ("-last -first -added", TakeEvents());
}

TEST_F(RegistryTest, SecondPassRunsOnlyNewRecords)
{
    AddProbe("old", 0);
    m_Table->ExecuteInitializations();
    EXPECT_EQ("+old", TakeEvents());

    AddProbe("new", 3);
    AddProbe("newer", -3);
    m_Table->ExecuteInitializations();
    // The sort gives newer, old, new; old is already marked and is skipped.
    EXPECT_EQ("+newer +new", TakeEvents());

    // Registered after the last sort: cleaned up first, whatever its order.
    AddProbe("unsorted", -100);
    m_Table->ExecuteCleanup();
    // The array is now newer, old, new, unsorted, and cleanup walks it backwards.
    EXPECT_EQ("-unsorted -new -old -newer", TakeEvents());
}

TEST_F(RegistryTest, NullInitIsNeverMarkedButItsCleanupRuns)
{
    AddProbe("noinit", 0, false, true);
    AddProbe("nocleanup", 1, true, false);
    m_Table->ExecuteInitializations();
    EXPECT_EQ("+nocleanup", TakeEvents());
    // After the sort record 0 is noinit (order 0); its null init is skipped and so never marked.
    EXPECT_FALSE(m_Table->GetRecord(0).initialized);
    EXPECT_TRUE(m_Table->GetRecord(1).initialized);

    m_Table->ExecuteCleanup();
    EXPECT_EQ("-noinit", TakeEvents());
    // Clean-up leaves the records and flags as they were.
    EXPECT_EQ(2, m_Table->GetCount());
    EXPECT_TRUE(m_Table->GetRecord(1).initialized);
}

TEST_F(RegistryTest, CleanupRunsEvenWhenInitNeverRan)
{
    AddProbe("a", 0);
    AddProbe("b", 1);
    m_Table->ExecuteCleanup();
    // With no sort the array stays in registration order, and cleanup walks it backwards.
    EXPECT_EQ("-b -a", TakeEvents());
}

TEST_F(RegistryTest, FiveHundredRecordsFitAndTheNextEndsTheProcess)
{
    for (int i = 0; i < RuntimeInitializeAndCleanupTable::kMaxRecords; ++i)
        m_Table->Register(nullptr, nullptr, i, nullptr);
    EXPECT_EQ(500, m_Table->GetCount());

    // exit(-1) reaches the parent as status 255, since only the low 8 bits of the status survive.
    // The print callback is registered inside the child so that its log reaches stderr there.
    EXPECT_EXIT(
        {
            GlobalCallbacks::Get().logMessage.Register(&PrintLogEntryToStderr);
            m_Table->Register(nullptr, nullptr, 0, nullptr);
        },
        ::testing::ExitedWithCode(255),
        // The message and the fatal error mode; which line reports it is no part of it.
        "logged mode 0x11 line [0-9]+: RegisterRuntimeInitializeAndCleanup::Register has reached the limit 500 MaxLimit 500");
}

TEST(RegisterRuntimeInitializeAndCleanup, StaticRegistrationsRunAtEngineStart)
{
    // Expects the process table's initialisations to have run before the tests start.
    EXPECT_TRUE(s_ProcessRecordInitialized);
    const RuntimeInitializeAndCleanupTable& table = RegisterRuntimeInitializeAndCleanup::GetProcessTable();
    bool found = false;
    for (int32_t i = 0; i < table.GetCount(); ++i)
    {
        if (table.GetRecord(i).init == &InitProcessRecord)
        {
            found = true;
            EXPECT_TRUE(table.GetRecord(i).initialized);
        }
    }
    EXPECT_TRUE(found);
}
