/*
 * Checks the command builder against the test host's script classes. Every table function is an
 * empty template instance with its own address, so comparing a command's execute or
 * elementTransfer with these constants shows which entry, and which of its three shapes, the
 * builder picked. Build walks one class straight into a list with no cache. The test records each
 * command's name and function in list order, and LogCapture collects what the builder logs. The
 * cache test puts the test table under the built-in kinds and adds an extra builder, and
 * TablesUnderTest's destructor undoes both when the test ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Serialization/SerializationCommandBuilder.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Does nothing. Each N is a separate function with its own address, and that address is all the
// tests compare.
template<int N>
void Mark(const SerializationCommand&, SerializationCommandContext&)
{
}

// Each constant is named for the shape it stands for: single value, array, fixed buffer, nested,
// object, the array wrapper or the callback.
const SerializationCommandFunction kInt = &Mark<1>;
const SerializationCommandFunction kIntArray = &Mark<2>;
const SerializationCommandFunction kByte = &Mark<3>;
const SerializationCommandFunction kBool = &Mark<4>;
const SerializationCommandFunction kString = &Mark<5>;
const SerializationCommandFunction kStringArray = &Mark<6>;
const SerializationCommandFunction kFloat = &Mark<7>;
const SerializationCommandFunction kFloatBuffer = &Mark<8>;
const SerializationCommandFunction kObject = &Mark<9>;
const SerializationCommandFunction kObjectArray = &Mark<10>;
const SerializationCommandFunction kNested = &Mark<11>;
const SerializationCommandFunction kNestedArray = &Mark<12>;
const SerializationCommandFunction kArray = &Mark<13>;
const SerializationCommandFunction kCallback = &Mark<14>;
const SerializationCommandFunction kLongBuffer = &Mark<15>;

// A table that tells the builder's choices apart by function.
SerializationCommandTable& TestTable()
{
    // Filled on the first call. A non-null arrayCommand marks the table as filled.
    static SerializationCommandTable table;
    if (table.arrayCommand != nullptr)
        return table;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // A null function means the type has no command in that shape. Here byte has no array function
    // and int64 has only a fixed-buffer one.
    auto add = [](ScriptingClass* klass, SerializationCommandFunction one, SerializationCommandFunction many, SerializationCommandFunction buffer,
                   uint32_t flags) {
        SerializationTypeEntry entry;
        entry.klass = klass;
        entry.transfer = one;
        entry.transferArray = many;
        entry.transferFixedBuffer = buffer;
        entry.metaFlags = flags;
        // The call re-enters TestTable. It returns at once only because arrayCommand is set before
        // the first add runs.
        TestTable().Append(entry);
    };
    // Must be set before any add. Otherwise the re-entrant TestTable call inside add would start
    // filling the table again.
    table.arrayCommand = kArray;
    table.callbackCommand = kCallback;
    table.nestedEntry.transfer = kNested;
    table.nestedEntry.transferArray = kNestedArray;
    // Engine-object fields that have no entry of their own, such as selfReference and target, get
    // this entry's functions. It is the only entry here that sets mayHoldReferences.
    table.objectEntry.klass = GetCoreModuleScriptingClasses().object;
    table.objectEntry.transfer = kObject;
    table.objectEntry.transferArray = kObjectArray;
    table.objectEntry.mayHoldReferences = 1;
    add(common.int32, kInt, kIntArray, nullptr, 0);
    add(common.byte, kByte, nullptr, nullptr, 0);
    // The meta flag is copied onto the command, and FieldRules checks it on 'flag'.
    add(common.boolean, kBool, nullptr, nullptr, kSerializationMetaBoolean);
    add(common.string, kString, kStringArray, nullptr, 0);
    add(common.single, kFloat, nullptr, kFloatBuffer, 0);
    // int64 is usable only as a fixed-buffer element, which FixedBuffers' 'wide' field uses.
    add(common.int64, nullptr, nullptr, kLongBuffer, 0);
    return table;
}

// names[i] and functions[i] describe list.commands[i].
struct BuiltList
{
    SerializationCommandList list;
    std::vector<std::string> names;
    std::vector<SerializationCommandFunction> functions;
};

// A top-level walk: the list's class is the class walked, depth is 0 and there is no parent.
// baseWalk is false, so callbacks are added. klassOfContainer and formerNames stay null, so no
// former names are kept.
void Build(const char* className, uint16_t key, BuiltList& out)
{
    SerializationCommandBuilder builder;
    builder.klassWalked = ScriptingHost::ChecksClass(className);
    builder.klassOfList = builder.klassWalked;
    builder.coreClasses = &GetCoreModuleScriptingClasses();
    builder.key = key;
    builder.table = &TestTable();
    BuildSerializationCommandsForClass(builder, out.list, false, nullptr);
    for (const SerializationCommand& command : out.list.commands)
    {
        // Callback commands have no name, so they are labelled by which side of the fields they
        // run on.
        out.names.push_back(command.name != nullptr ? command.name : (command.isBeforeSerialize ? "<before>" : "<after>"));
        out.functions.push_back(command.execute);
    }
}

std::vector<std::string> BuilderMessages(const LogCapture& log)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : log.Entries())
        messages.push_back(entry.message);
    return messages;
}

// Returns the first command with the name. For a repeated name such as Nesting's "x", that is the
// earliest one.
const SerializationCommand& Named(const BuiltList& built, const char* name)
{
    for (const SerializationCommand& command : built.list.commands)
    {
        if (command.name != nullptr && std::string(command.name) == name)
            return command;
    }
    // On a miss, a failure is recorded and a default command is returned so the caller's checks
    // still run.
    static SerializationCommand none;
    ADD_FAILURE() << "no command for " << name;
    return none;
}
}

TEST(SerializationCommandBuilder, FieldRulesPickTheSerializedFieldsInDeclarationOrder)
{
    LogCapture log;
    BuiltList built;
    Build("FieldRules", kSerializationKindStreamRead, built);
    // Private without the mark, static, read-only, NonSerialized, const,
    // delegate, Dictionary, 64-bit enum, List of List, array of arrays and
    // the property's private backing field get nothing; the own class of an
    // engine object is a reference.
    EXPECT_EQ((std::vector<std::string>{ "publicInt", "markedPrivate", "selfReference", "smallEnum", "flag", "target", "names" }), built.names);
    // smallEnum gets kByte, its underlying type's entry. An array field gets the table's
    // arrayCommand (kArray), and the element's array function goes into elementTransfer.
    EXPECT_EQ((std::vector<SerializationCommandFunction>{ kInt, kInt, kObject, kByte, kBool, kObject, kArray }), built.functions);
    EXPECT_EQ(uint32_t(kSerializationMetaBoolean), Named(built, "flag").metaFlags);
    EXPECT_EQ(kStringArray, Named(built, "names").elementTransfer);
    EXPECT_EQ(GetCommonScriptingClasses().string, Named(built, "names").elementClass);
    EXPECT_EQ(int32_t(kScriptingTypeString), Named(built, "names").elementTypeCode);
    EXPECT_EQ(ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(ScriptingHost::ChecksClass("FieldRules"), "publicInt")),
        Named(built, "publicInt").offset);
    // wideEnum is the one logged message, and it is an error.
    EXPECT_EQ(std::vector<std::string>{ "Unsupported enum type 'MiruxTests.WideEnum' used for field 'wideEnum' in class 'FieldRules'" },
        BuilderMessages(log));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);

    BuiltList hidden;
    Build("PrivateVariables", kSerializationKindStreamRead, hidden);
    EXPECT_EQ(std::vector<std::string>{ "hidden" }, hidden.names);

    // A plain class's field of its own class would nest without end.
    BuiltList node;
    Build("SelfNode", kSerializationKindStreamRead, node);
    EXPECT_EQ(std::vector<std::string>{ "value" }, node.names);
}

TEST(SerializationCommandBuilder, BaseFieldsComeFirstBetweenTheCallbacks)
{
    BuiltList built;
    Build("DerivedBehaviour", kSerializationKindStreamRead, built);
    // Only one pair of callbacks appears. The base class is walked as a base walk, which adds
    // none, and its fields come first.
    EXPECT_EQ((std::vector<std::string>{ "<before>", "baseField", "derivedField", "<after>" }), built.names);
    ScriptingClass* derived = ScriptingHost::ChecksClass("DerivedBehaviour");
    // The before callback's method is resolved on the derived class.
    EXPECT_EQ(derived, ScriptingMethodGetClass(built.list.commands[0].method));
    EXPECT_STREQ("OnBeforeSerialize", ScriptingMethodGetName(built.list.commands[0].method));
    EXPECT_STREQ("OnAfterDeserialize", ScriptingMethodGetName(built.list.commands[3].method));
    EXPECT_EQ(kCallback, built.list.commands[3].execute);
}

TEST(SerializationCommandBuilder, NestedClassesAreRangesOfTheCommandsAfterThem)
{
    BuiltList built;
    Build("Nesting", kSerializationKindStreamRead, built);
    EXPECT_EQ((std::vector<std::string>{ "outer", "inner", "x", "after", "empties", "emptyList", "withReference", "count", "target", "inners", "x", "last" }),
        built.names);
    // subCommandCount counts the commands right after a command that belong to it, nested ones
    // included. outer's 3 covers inner, x and after; inner's 1 covers only x, so after is outer's
    // own field placed after the struct. withReference's 2 covers count and target.
    const std::vector<int32_t> counts = { 3, 1, 0, 0, 0, 0, 2, 0, 0, 1, 0, 0 };
    for (size_t i = 0; i < counts.size() && i < built.list.commands.size(); ++i)
        EXPECT_EQ(counts[i], built.list.commands[i].subCommandCount) << built.names[i];
    EXPECT_EQ(kNested, built.functions[0]);
    // 'empties' is an array of nested classes. Its command is arrayCommand with the nested entry's
    // array function as elementTransfer, and it has 0 sub-commands because its element class adds
    // none.
    EXPECT_EQ(kArray, built.functions[4]);
    EXPECT_EQ(kNestedArray, built.list.commands[4].elementTransfer);
    EXPECT_STREQ("Empty", built.list.commands[5].elementClassName);
    // 'inner' is a struct, so the runner addresses it inside its container rather than through a
    // reference.
    EXPECT_EQ(1, built.list.commands[1].isValueType);

    // Only what may hold references, and the structs and arrays around it.
    BuiltList references;
    // The remap key keeps only fields that may hold references, plus the containers leading to
    // them.
    Build("Nesting", kSerializationKeyRemapPPtr, references);
    EXPECT_EQ((std::vector<std::string>{ "withReference", "target" }), references.names);
    // withReference keeps just 'target'; 'count' is dropped.
    EXPECT_EQ(1, references.list.commands[0].subCommandCount);
}

TEST(SerializationCommandBuilder, TheDepthLimitCutsAtEightLevelsAndWarnsOncePerList)
{
    LogCapture log;
    BuiltList built;
    // DeepChain.next is at depth 0 and Level1 to Level7 follow at depths 1 to 7. Level8's tooDeep
    // would be at depth 8 and is cut.
    Build("DeepChain", kSerializationKindStreamRead, built);
    // Level8's own int and struct are kept, its class and array fields cut.
    const std::vector<std::string> chain = { "next", "next", "next", "next", "next", "next", "next", "next", "leaf", "leafStruct", "x" };
    std::vector<std::string> expected = chain;
    expected.insert(expected.end(), chain.begin(), chain.end());
    // The second chain starts from the field 'second' and is cut at the same place, yet
    // depthReported stays 1 and only one warning is logged.
    expected[chain.size()] = "second";
    EXPECT_EQ(expected, built.names);
    EXPECT_EQ(1, built.list.depthReported);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLogTypeWarning, log.Entries()[0].type);
    EXPECT_EQ(std::string("Serialization depth limit 7 exceeded at 'MiruxTests::Level8.tooDeep'. There may be an object composition cycle in one or "
                          "more of your serialized classes.\n\nSerialization hierarchy:\n"
                          "8: MiruxTests::Level8.tooDeep\n7: MiruxTests::Level7.next\n6: MiruxTests::Level6.next\n5: MiruxTests::Level5.next\n"
                          "4: MiruxTests::Level4.next\n3: MiruxTests::Level3.next\n2: MiruxTests::Level2.next\n1: MiruxTests::Level1.next\n"
                          "0: MiruxTests::DeepChain.next\n"),
        log.Entries()[0].message);
}

TEST(SerializationCommandBuilder, FixedBuffersUseTheEntryOfTheirExactElementClass)
{
    BuiltList built;
    Build("FixedBuffers", kSerializationKindStreamRead, built);
    EXPECT_EQ((std::vector<std::string>{ "buffers", "values", "wide" }), built.names);
    // Each buffer's function comes from the entry of its exact element class: float gives
    // kFloatBuffer and long gives kLongBuffer. 'buffers' is a nested struct and gets kNested.
    EXPECT_EQ((std::vector<SerializationCommandFunction>{ kNested, kFloatBuffer, kLongBuffer }), built.functions);
    EXPECT_EQ(uint32_t(kSerializationMetaFixedBuffer), built.list.commands[1].metaFlags);
    EXPECT_EQ(GetCommonScriptingClasses().single, built.list.commands[1].elementClass);
}

namespace
{
// Counts the runs of the extra builder, so the cache test can show its set was built once.
int s_ExtraBuilds = 0;
void ExtraBuilder(ScriptingClass* klass, SerializationCommandSet& set, uint8_t& depthReported)
{
    ++s_ExtraBuilds;
    // More lists than a set holds: the tenth is refused.
    for (uint16_t key : { 0x201, 0x301, 0x401, 0x501, 0x601 })
        BuildSerializationCommandsForKey(key, klass, set, depthReported);
}

// Puts the test table under every built-in kind for one test.
struct TablesUnderTest
{
    TablesUnderTest()
    {
        // The test table goes under kinds 1, 3, 5, 6 and 7.
        for (int kind : { 1, 3, 5, 6, 7 })
            RegisterSerializationCommandTable(kind, &TestTable());
        RegisterSerializationCommandBuilder(&ExtraBuilder);
        // Registered twice on purpose. The cache test expects a single run, so the duplicate does
        // not add a second one.
        RegisterSerializationCommandBuilder(&ExtraBuilder);
    }
    ~TablesUnderTest()
    {
        UnregisterSerializationCommandBuilder(&ExtraBuilder);
        // Rebuilds the tables so the kinds registered above stop pointing at the test table.
        BuildSerializationCommandTables();
    }
};
}

TEST(SerializationCommandBuilder, ACacheBuildsItsSetOnceWithTheBuiltInKeysInOrder)
{
    TablesUnderTest tables;
    LogCapture log;
    s_ExtraBuilds = 0;
    MonoScriptCache* cache = MonoScriptCache::Build(ScriptingHost::ChecksClass("Nesting"), nullptr, 0);
    uint8_t depthReported = 0;
    const SerializationCommandList* read = GetScriptCacheSerializationCommands(cache, kSerializationKeyStreamRead, depthReported);
    ASSERT_NE(nullptr, read);
    // The same twelve commands as the direct Nesting build.
    EXPECT_EQ(12u, read->commands.size());
    // The second lookup returns the same list pointer, so the set is not rebuilt.
    EXPECT_EQ(read, GetScriptCacheSerializationCommands(cache, kSerializationKeyStreamRead, depthReported));
    EXPECT_EQ(1, s_ExtraBuilds);

    SerializationCommandSet* set = cache->GetSerializationCommands().load();
    ASSERT_EQ(9, set->count);
    const std::vector<uint16_t> keys = { 1, 3, 6, 0x107, 5, 0x201, 0x301, 0x401, 0x501 };
    for (int i = 0; i < set->count; ++i)
        EXPECT_EQ(keys[i], set->slots[i].key);
    // The remap key's list matches the direct remap build: two commands.
    EXPECT_EQ(2u, GetScriptCacheSerializationCommands(cache, kSerializationKeyRemapPPtr, depthReported)->commands.size());
    // Find matches the exact key. The bare kind has no list of its own, even though the key built
    // from it does.
    EXPECT_EQ(nullptr, GetScriptCacheSerializationCommands(cache, kSerializationKindRemapPPtr, depthReported));
    EXPECT_EQ(nullptr, GetScriptCacheSerializationCommands(nullptr, kSerializationKeyStreamRead, depthReported));
    // The one error is from the extra builder's fifth key, refused because the set is full.
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
    MonoScriptCache::ReleaseWithoutManager(cache);
}

TEST(SerializationCommandTable, TheRegistryGrowsByKindAndReplaces)
{
    SerializationCommandTable first;
    SerializationCommandTable second;
    RegisterSerializationCommandTable(12, &first);
    EXPECT_EQ(&first, GetSerializationCommandTable(12));
    // 0x10c, which is 0x100 plus 12, finds kind 12's table.
    EXPECT_EQ(&first, GetSerializationCommandTable(0x10c));
    EXPECT_EQ(nullptr, GetSerializationCommandTable(11));
    // A kind past every registered one gives null rather than going out of range.
    EXPECT_EQ(nullptr, GetSerializationCommandTable(40));
    RegisterSerializationCommandTable(12, &second);
    EXPECT_EQ(&second, GetSerializationCommandTable(12));
    // first and second are locals, so kind 12 is cleared before they go out of scope.
    RegisterSerializationCommandTable(12, nullptr);
    // The built-in kinds are registered when the script manager loads.
    for (int kind : { 1, 2, 3, 5, 6, 7 })
        EXPECT_NE(nullptr, GetSerializationCommandTable(uint16_t(kind))) << kind;
}
