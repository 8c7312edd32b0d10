/*
 * Checks, against a running runtime, the behaviour the bridge header promises: UTF-8 conversion
 * and its stack-or-TempAlloc buffer, string arrays in both directions, fixed object, array and
 * list offsets, method search filters, class predicates, handle records, thread attachment and the
 * reachability walk. The string tests swap the thread's temporary allocator for a counting one, so
 * they can see whether a conversion allocated and whether it gave its block back. Each test builds
 * its own managed objects through the header's operations or Mono directly and reads results back
 * the same way. The tests need the runtime started and the calling thread attached, which holds
 * for the main thread.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <mono/metadata/mono-gc.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Counts the blocks a label is given, forwarding to malloc.
class CountingAllocator : public BaseAllocator
{
public:
    CountingAllocator() : BaseAllocator("CountingAllocator") {}

    // Rounds the size up to a multiple of the alignment because aligned_alloc requires it: size 10
    // with alignment 8 asks for 16. The requested size, not the rounded one, is remembered for
    // Reallocate's copy and for GetPtrSize.
    void* Allocate(size_t size, size_t alignment) override
    {
        ++allocations;
        void* p = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        live[p] = size;
        return p;
    }
    // Always moves to a new block and copies the smaller of the old and new sizes, so each
    // reallocation counts as one more allocation; a null p acts as a plain Allocate.
    void* Reallocate(void* p, size_t size, size_t alignment) override
    {
        void* q = Allocate(size, alignment);
        if (p != nullptr)
        {
            memcpy(q, p, live[p] < size ? live[p] : size);
            Deallocate(p);
        }
        return q;
    }
    // Dropping the entry is what lets Live() fall back to zero once a conversion hands its buffer
    // back.
    void Deallocate(void* p) override
    {
        live.erase(p);
        free(p);
    }
    // Answers only for blocks handed out and not yet freed; GetPtrSize throws through map::at for
    // any other pointer.
    bool Contains(const void* p) const override { return live.count(const_cast<void*>(p)) != 0; }
    size_t GetPtrSize(const void* p) const override { return live.at(const_cast<void*>(p)); }

    // Counts every Allocate call, Reallocate's included, and is never lowered by frees.
    int allocations = 0;
    // Blocks still held, keyed by address, with the size asked for.
    std::map<void*, size_t> live;
};

// Installs the counting allocator as this thread's temporary allocator for the object's lifetime
// and restores the previous one on destruction, so it must end on the thread that made it,
// innermost first when nested.
class TempAllocCount
{
public:
    // TempAlloc is served by the thread-temporary allocator, not by a label's.
    TempAllocCount() : m_Previous(GetMemoryManager().GetThreadTempAllocator())
    {
        GetMemoryManager().SetThreadTempAllocator(&m_Counter);
    }
    ~TempAllocCount() { GetMemoryManager().SetThreadTempAllocator(m_Previous); }

    int Allocations() const { return m_Counter.allocations; }
    // Nonzero after a conversion means the conversion kept its block.
    size_t Live() const { return m_Counter.live.size(); }

private:
    CountingAllocator m_Counter;
    BaseAllocator* m_Previous;
};

// Builds a managed string straight from UTF-16 units, skipping UTF-8 input, so a test controls
// every unit, lone surrogates included.
ScriptingString* StringOfUnits(const std::u16string& units)
{
    return mono_string_new_utf16(mono_domain_get(), reinterpret_cast<const mono_unichar2*>(units.data()), int32_t(units.size()));
}
}

// Pins the threshold the header states: up to 499 units take no temporary allocation, 500 and
// beyond take exactly one, and it is freed before returning. Whichever buffer was used, the result
// carries the String label.
TEST(ScriptingStrings, ConversionBufferIsOnTheStackUpTo499Units)
{
    struct Case
    {
        size_t units;
        int tempAllocations;
    };
    // Each case pairs a unit count with the TempAlloc calls expected; 499 and 500 straddle the
    // limit, and 0 and 1 cover the small end.
    const Case cases[] = { { 0, 0 }, { 1, 0 }, { 499, 0 }, { 500, 1 }, { 4000, 1 } };
    for (const Case& c : cases)
    {
        ScriptingString* text = StringOfUnits(std::u16string(c.units, u'a'));
        // Installed after the string is made, so only the conversion's allocations are counted.
        TempAllocCount count;
        const core::string converted = ScriptingStringToCoreString(text);
        EXPECT_EQ(c.tempAllocations, count.Allocations()) << c.units;
        EXPECT_EQ(0u, count.Live()) << c.units;
        // All-ASCII input, so each unit becomes one byte and the sizes match.
        EXPECT_EQ(c.units, converted.size());
        EXPECT_EQ(kMemString, converted.get_memory_label());
    }
}

// A null string must not touch the temporary allocator at all, and the by-reference length answers
// 0 when the referenced string is null.
TEST(ScriptingStrings, NullGivesTheEmptyStringWithoutAllocating)
{
    TempAllocCount count;
    const core::string converted = ScriptingStringToCoreString(nullptr);
    EXPECT_TRUE(converted.empty());
    EXPECT_EQ(kMemString, converted.get_memory_label());
    EXPECT_EQ(0, count.Allocations());
    ScriptingString* none = nullptr;
    EXPECT_EQ(0, ScriptingStringLengthByRef(&none));
}

TEST(ScriptingStrings, LoneSurrogatesAreWrittenAsTheyStand)
{
    struct Case
    {
        std::u16string units;
        std::string utf8;
    };
    // A high unit followed by a low unit joins into one four-byte sequence; an unpaired unit, or a
    // low unit before a high one, is encoded on its own, neither replaced nor dropped.
    const Case cases[] = {
        { u"a\xD800z", "a\xED\xA0\x80z" },
        { u"\xDC00z", "\xED\xB0\x80z" },
        { u"a\xDBFF", "a\xED\xAF\xBF" },
        { u"\xD83D\xDE00!", "\xF0\x9F\x98\x80!" },
        { u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.utf8, std::string(ScriptingStringToCoreString(StringOfUnits(c.units)).c_str()));
}

TEST(ScriptingStrings, RoundTripKeepsTextAndLengthCountsUnits)
{
    // Length counts UTF-16 units, not bytes: the trailing four-byte sequence takes two units, so
    // there are 8 units for 11 bytes.
    ScriptingString* text = ScriptingStringNew("h\xC3\xA9llo \xF0\x9F\x98\x80");
    EXPECT_EQ(8, ScriptingStringLength(text));
    EXPECT_STREQ("h\xC3\xA9llo \xF0\x9F\x98\x80", ScriptingStringToCoreString(text).c_str());
    // The character pointer must equal the string address plus the fixed offset the header gives.
    EXPECT_EQ(reinterpret_cast<const char*>(text) + kScriptingStringCharsOffset, reinterpret_cast<const char*>(ScriptingStringChars(text)));
    // The length argument counts UTF-8 bytes, so only the first three bytes become the string.
    ScriptingString* prefix = ScriptingStringNewWithLength("abcdef", 3);
    EXPECT_STREQ("abc", ScriptingStringToCoreStringByRef(&prefix).c_str());
}

TEST(ScriptingStrings, StringArraysBecomeVectorsWithNullElementsEmpty)
{
    // Element 1 is never set, so it stays null in the zero-filled array.
    ScriptingArray* array = ScriptingArrayNew(GetCommonScriptingClasses().string, sizeof(void*), 3);
    ScriptingArraySetObjectElementTyped(array, 0, ScriptingStringNew("first"));
    ScriptingArraySetObjectElementTyped(array, 2, ScriptingStringNew("d\xC3\xA9j\xC3\xA0"));
    // Prefilled with a stale entry to show that the call replaces the contents rather than
    // appending to them.
    std::vector<core::string> strings(1, core::string("stale"));
    ScriptingStringArrayToStringVector(array, strings);
    ASSERT_EQ(3u, strings.size());
    EXPECT_STREQ("first", strings[0].c_str());
    EXPECT_STREQ("", strings[1].c_str());
    EXPECT_STREQ("d\xC3\xA9j\xC3\xA0", strings[2].c_str());
    // A null array empties the vector instead of leaving the previous three entries.
    ScriptingStringArrayToStringVector(nullptr, strings);
    EXPECT_TRUE(strings.empty());
}

TEST(ScriptingStrings, EngineStringsBecomeAStringArrayInOrderWithTheirWholeBytes)
{
    std::vector<core::string> strings;
    strings.push_back(core::string("first"));
    // The embedded NUL is kept: conversion uses the engine string's length, not its terminator, so
    // the managed string has 8 units.
    strings.push_back(core::string("with\0nul", 8));
    strings.push_back(core::string(""));
    ScriptingArray* array = ScriptingStringArrayFromStrings(strings);
    ASSERT_NE(nullptr, array);
    ASSERT_EQ(3u, ScriptingArrayLength(array));
    // Going through the element's class and its type round trip shows each element is a managed
    // string.
    EXPECT_EQ(GetCommonScriptingClasses().string, ScriptingClassFromType(ScriptingClassGetType(ScriptingObjectGetClass(ScriptingArrayGetObjectElement(array, 0)))));
    EXPECT_EQ(8, ScriptingStringLength(reinterpret_cast<ScriptingString*>(ScriptingArrayGetObjectElement(array, 1))));
    std::vector<core::string> back;
    ScriptingStringArrayToStringVector(array, back);
    ASSERT_EQ(3u, back.size());
    EXPECT_STREQ("first", back[0].c_str());
    // Size rather than STREQ, because c_str comparison would stop at the NUL.
    EXPECT_EQ(8u, back[1].size());
    EXPECT_STREQ("", back[2].c_str());
    EXPECT_EQ(0u, ScriptingArrayLength(ScriptingStringArrayFromStrings(std::vector<core::string>())));
}

TEST(ScriptingLayout, ObjectArrayAndListOffsetsAreTheOnesTheBridgeUses)
{
    ScriptingClass* engineObject = ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "Object");
    ASSERT_NE(nullptr, engineObject);
    // The engine object's field sits immediately after the object header, at
    // kScriptingObjectHeaderSize.
    EXPECT_EQ(int32_t(kScriptingObjectHeaderSize), ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(engineObject, "m_CachedPtr")));

    ScriptingArray* numbers = ScriptingArrayNew(mono_get_int32_class(), 4, 3);
    // Written with Mono's own macro and read through the bridge's address arithmetic, so both must
    // agree: index 2 of 4-byte elements is the data offset plus 8.
    mono_array_set(numbers, int32_t, 2, 77);
    EXPECT_EQ(77, *static_cast<int32_t*>(ScriptingArrayElementPtr(numbers, 2, 4)));
    EXPECT_EQ(reinterpret_cast<char*>(numbers) + kScriptingArrayDataOffset, static_cast<char*>(ScriptingArrayElementPtr(numbers, 0, 4)));
    EXPECT_EQ(3u, ScriptingArrayLength(numbers));
    EXPECT_EQ(0u, ScriptingArrayLengthSafe(nullptr));

    // Offsets of the core library's List<T> fields as the bridge reads them; 16 is the first byte
    // after the object header.
    const ScriptingListLayout& list = GetScriptingListLayout();
    EXPECT_EQ(16, list.items);
    EXPECT_EQ(32, list.size);
    EXPECT_EQ(36, list.version);
}

TEST(ScriptingMethods, SearchWalksBasesUnlessRestrictedAndFiltersByKind)
{
    ScriptingClass* derived = ScriptingHost::ChecksClass("MethodDerived");
    ScriptingClass* base = ScriptingHost::ChecksClass("MethodBase");
    ASSERT_NE(nullptr, derived);

    // -1 accepts any argument count; the method is declared only on the base, so the default
    // search walks up and finds it there.
    ScriptingMethod* inherited = ScriptingFindMethod(derived, "OnlyInBase", -1);
    ASSERT_NE(nullptr, inherited);
    EXPECT_EQ(base, ScriptingMethodGetClass(inherited));
    // kScriptingMethodThisClassOnly stops the search at the derived class.
    EXPECT_EQ(nullptr, ScriptingFindMethodWithFlags(derived, "OnlyInBase", -1, kScriptingMethodThisClassOnly));

    // The kind filters reject a match of the wrong kind instead of accepting it.
    EXPECT_EQ(nullptr, ScriptingFindMethodWithFlags(derived, "StaticInBase", -1, kScriptingMethodInstanceOnly));
    EXPECT_NE(nullptr, ScriptingFindMethodWithFlags(derived, "StaticInBase", -1, kScriptingMethodStaticOnly));
    EXPECT_EQ(nullptr, ScriptingFindMethodWithFlags(derived, "OnlyInBase", -1, kScriptingMethodStaticOnly));
    // A wrong argument count is a miss, not a fallback to some other overload.
    EXPECT_EQ(nullptr, ScriptingFindMethod(derived, "OnlyInBase", 1));

    // The generic definition is skipped; the one-parameter overload is found.
    ScriptingMethod* generic = ScriptingFindMethod(derived, "Generic", -1);
    ASSERT_NE(nullptr, generic);
    EXPECT_EQ(1, ScriptingMethodGetArgumentCount(generic));
    // A count of 0 finds nothing, the skipped generic definition included.
    EXPECT_EQ(nullptr, ScriptingFindMethod(derived, "Generic", 0));
    EXPECT_EQ(nullptr, ScriptingFindMethod(derived, "NoSuchMethod", -1));
}

TEST(ScriptingClasses, PredicatesAndNullSafeConversions)
{
    ScriptingClass* generic = ScriptingHost::ChecksClass("GenericBehaviour`1");
    ASSERT_NE(nullptr, generic);
    EXPECT_TRUE(ScriptingClassIsGeneric(generic));
    EXPECT_FALSE(ScriptingClassIsInflated(generic));
    ScriptingClass* abstractClass = ScriptingHost::ChecksClass("AbstractBehaviour");
    EXPECT_TRUE(ScriptingClassIsAbstract(abstractClass));
    EXPECT_FALSE(ScriptingClassIsGeneric(abstractClass));
    ScriptingClass* pair = ScriptingHost::ChecksClass("Pair");
    EXPECT_TRUE(ScriptingClassIsValueType(pair));
    // A value type's array element takes its unboxed size, 8 bytes for Pair, while a reference
    // type's takes a pointer.
    EXPECT_EQ(8, ScriptingClassArrayElementSize(pair));
    EXPECT_EQ(int32_t(sizeof(void*)), ScriptingClassArrayElementSize(abstractClass));

    EXPECT_EQ(nullptr, ScriptingClassFromSystemType(nullptr));
    EXPECT_EQ(nullptr, ScriptingClassGetSystemTypeObject(nullptr));
    // A type object and its class convert back and forth to the same class.
    EXPECT_EQ(pair, ScriptingClassFromSystemType(ScriptingClassGetSystemTypeObject(pair)));

    ScriptingClass* mono = ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "MonoBehaviour");
    ScriptingClass* engineObject = ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "Object");
    // HasParent follows the base chain only, while IsSubclassOf also answers true for the class
    // itself.
    EXPECT_TRUE(ScriptingClassHasParent(mono, engineObject));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(mono, mono));
    EXPECT_STREQ("MiruxEngine.CoreModule.dll", ScriptingClassGetAssemblyName(mono));
}

// Classes of type objects are remembered per thread in a small table: more
// types than it has slots, asked twice in a row and interleaved, each still
// gives its own class.
TEST(ScriptingClasses, ClassesOfManyTypeObjectsStayTheirOwn)
{
    // int, int[], int[][] ...: each a class of its own with its own type object.
    dynamic_array<ScriptingClass*> classes(kMemTempAlloc);
    ScriptingClass* klass = ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Int32");
    ASSERT_NE(nullptr, klass);
    // Starting at Int32, each step wraps the previous class in a one-dimensional array class,
    // giving 200 distinct classes.
    for (int depth = 0; depth < 200; ++depth)
    {
        classes.push_back(klass);
        klass = ScriptingArrayClassGet(klass, 1);
    }
    // Two passes, each asking twice per class, so a table slot last filled by another type must
    // never answer for this one.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t i = 0; i < classes.size(); ++i)
        {
            ScriptingObject* type = ScriptingClassGetSystemTypeObject(classes[i]);
            EXPECT_EQ(classes[i], ScriptingClassFromSystemType(type)) << "depth " << i;
            EXPECT_EQ(classes[i], ScriptingClassFromSystemType(type)) << "depth " << i;
        }
    }
}

TEST(ScriptingHandles, RecordsHoldWeaklyOrStronglyAndStartEmpty)
{
    ScriptingGCHandle empty;
    // A null object still records the kind but gets no handle (-1); Release then resets the kind
    // to None.
    empty.Acquire(nullptr, kScriptingGCHandleStrong);
    EXPECT_EQ(-1, empty.handle);
    EXPECT_EQ(nullptr, empty.object);
    EXPECT_EQ(kScriptingGCHandleStrong, empty.kind);
    empty.Release();
    EXPECT_EQ(kScriptingGCHandleNone, empty.kind);

    ScriptingObject* object = ScriptingObjectNew(ScriptingHost::ChecksClass("NotAScript"));
    ScriptingGCHandle strong;
    // A strong record caches the object itself alongside its handle.
    strong.AcquireStrong(object);
    EXPECT_NE(-1, strong.handle);
    EXPECT_EQ(object, strong.object);
    EXPECT_EQ(object, ScriptingGCHandleGetObject(strong));

    ScriptingGCHandle weak;
    // A weak record caches nothing, so its object comes only from the handle's target.
    weak.Acquire(object, kScriptingGCHandleWeak);
    EXPECT_EQ(nullptr, weak.object);
    EXPECT_EQ(object, ScriptingGCHandleGetObject(weak));
    weak.Release();
    strong.Release();
    EXPECT_EQ(-1, strong.handle);
}

TEST(ScriptingHandles, GetOrCreateObjectMakesANewStrongObjectWithABackPointer)
{
    ScriptingClass* klass = ScriptingHost::ChecksClass("NativeRecordHolder");
    ScriptingGCHandle record;
    // With no class, nothing is created and null comes back.
    EXPECT_EQ(nullptr, record.GetOrCreateObject(nullptr));
    ScriptingObject* created = static_cast<ScriptingObject*>(record.GetOrCreateObject(klass));
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(kScriptingGCHandleStrong, record.kind);
    // The created object's cached pointer points back at the record that owns it.
    EXPECT_EQ(&record, ScriptingWrapperGetCachedPtr(created));
    // A second call returns the same object instead of making another.
    EXPECT_EQ(created, record.GetOrCreateObject(klass));
    record.Release();
}

// Written into an instance without fields, the back-pointer landed on the
// header of the next object of the heap, which crashed a later call on it.
TEST(ScriptingHandles, GetOrCreateObjectRefusesAClassWithNoFieldForTheBackPointer)
{
    // Captures the refusal's log so the test can demand exactly one error entry that names the
    // class.
    LogCapture log;
    ScriptingGCHandle record;
    EXPECT_EQ(nullptr, record.GetOrCreateObject(ScriptingHost::ChecksClass("NotAScript")));
    // Refused, the record is left without a handle.
    EXPECT_FALSE(record.HasHandle());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(LogType(kLogTypeError), log.Entries()[0].type);
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("NotAScript")) << log.Entries()[0].message;
}

TEST(ScriptingThreads, AttachScopeAttachesAWorkerOnceAndLeavesTheMainThread)
{
    // The main thread is attached from the start, and Attach leaves it as it is.
    EXPECT_TRUE(ScriptingThreadIsAttached());
    ScriptingAttachThreadScope::Attach();
    EXPECT_TRUE(ScriptingThreadIsAttached());

    bool before = true;
    bool after = false;
    bool again = false;
    // A fresh std::thread starts unattached and is attached inside the scope.
    std::thread worker([&]() {
        before = ScriptingThreadIsAttached();
        {
            ScriptingAttachThreadScope scope;
            after = ScriptingThreadIsAttached();
        }
        // A second scope on a thread that is already attached does nothing more, and the thread
        // still has a managed thread.
        ScriptingAttachThreadScope second;
        again = ScriptingThreadIsAttached() && ScriptingThreadCurrent() != nullptr;
        // Detached explicitly because the scope's Detach does nothing and the thread is about to
        // end.
        ScriptingThreadDetach(ScriptingThreadCurrent());
    });
    worker.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    EXPECT_TRUE(again);
}

// A thread detached from the domain keeps its collector record: attached
// again, it allocates and collects as a thread the collector knows.
TEST(ScriptingThreads, AThreadAttachedAgainAfterDetachingAllocatesAndCollects)
{
    bool allocated = false;
    std::thread worker([&]() {
        // Attaches and at once detaches, then attaches again on the same thread; the collection
        // and allocation that follow show the collector still serves it.
        ScriptingThreadDetach(ScriptingThreadAttach(ScriptingDomainGet()));
        ScriptingThreadAttach(ScriptingDomainGet());
        ScriptingGCCollect(0);
        allocated = ScriptingStringNew("after attaching again") != nullptr;
        ScriptingThreadDetach(ScriptingThreadCurrent());
    });
    worker.join();
    EXPECT_TRUE(allocated);
}

TEST(ScriptingLiveness, ReportsReachableObjectsOfTheFilterClassOnce)
{
    ScriptingClass* pairHolder = ScriptingFindClass("mscorlib.dll", "System", "Object");
    ScriptingClass* target = ScriptingHost::ChecksClass("NotAScript");
    // Three slots, the same object twice and a second object once, so a correct walk reports 2.
    ScriptingArray* roots = ScriptingArrayNew(pairHolder, 8, 3);
    ScriptingObject* a = ScriptingObjectNew(target);
    ScriptingArraySetObjectElement(roots, 0, a);
    ScriptingArraySetObjectElement(roots, 1, a);
    ScriptingArraySetObjectElement(roots, 2, ScriptingObjectNew(target));

    struct Seen
    {
        int count = 0;
        int stopped = 0;
    };
    // Static because the callbacks are capture-less lambdas converted to plain function pointers,
    // and only those can reach it.
    static Seen seen;
    seen = Seen();
    ScriptingLivenessState* state = ScriptingLivenessCalculationBegin(target, 100,
        [](ScriptingObject**, int count, void*) { seen.count += count; }, nullptr,
        []() { ++seen.stopped; }, []() { ++seen.stopped; });
    // The array itself is passed as the root object.
    ScriptingLivenessCalculationFromRoot(reinterpret_cast<ScriptingObject*>(roots), state);
    // Walking again from a, already reported, adds nothing to the count.
    ScriptingLivenessCalculationFromRoot(a, state);
    ScriptingLivenessCalculationEnd(state);
    EXPECT_EQ(2, seen.count);
    // One world-stopped and one world-started call for the whole walk, not one pair per root.
    EXPECT_EQ(2, seen.stopped);
}

// The walk's lists are memory the collector does not scan: no collection
// may free what they hold before the walk ends.
TEST(ScriptingLiveness, NoCollectionRunsWhileAWalkIsOpen)
{
    ScriptingLivenessState* state = ScriptingLivenessCalculationBegin(ScriptingHost::ChecksClass("NotAScript"), 100,
        [](ScriptingObject**, int, void*) {}, nullptr, nullptr, nullptr);
    // Read before collecting; while the walk is open the generation-0 count must stay the same.
    const int during = mono_gc_collection_count(0);
    ScriptingGCCollect(0);
    EXPECT_EQ(during, mono_gc_collection_count(0));
    ScriptingLivenessCalculationEnd(state);
    // Once the walk has ended, a collection runs again and the count rises.
    ScriptingGCCollect(0);
    EXPECT_LT(during, mono_gc_collection_count(0)) << "collection runs again after the walk";
}

TEST(ScriptingThreads, AThreadTheRuntimeDoesNotKnowHasNoManagedThread)
{
    // Starts as a non-null sentinel, so a thread that never wrote to it would fail the null check.
    ScriptingThread* current = reinterpret_cast<ScriptingThread*>(1);
    // This thread was never attached, so ScriptingThreadCurrent answers null for it, while the
    // main thread still has its own.
    std::thread stranger([&]() { current = ScriptingThreadCurrent(); });
    stranger.join();
    EXPECT_EQ(nullptr, current);
    EXPECT_NE(nullptr, ScriptingThreadCurrent());
}

TEST(ScriptingThreads, NativeThreadsAttachAndAllocateAfterScriptThreadsHaveEnded)
{
    BindingTest::RunCheck("ScriptThreadChecks", "NativeThreadsAttachAfterScriptThreadsEnd");
}
