/*
 * Builds the flat command lists that serialize script fields without reflection at transfer time.
 * For one key, a class is walked base classes first, then its own fields; each field that passes
 * the serializability checks gets a command from the key's table: an array command, a fixed-buffer
 * command, a direct value command, or a nested command followed by its nested class's commands.
 * The callback receiver commands, when there are any, come first and last. A set holds one list
 * per key; sets are built lazily per script cache and published once with a compare-exchange.
 * Depth warnings are issued at most once per list, and the depthReported flag carries that fact
 * through nested builds and out to the caller.
 */
#include "Runtime/Mono/Serialization/SerializationCommandBuilder.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const char kBuilderSourceFile[] = "Runtime/Mono/Serialization/SerializationCommandBuilder.cpp";
// The keys every set gets a list for, built in this order before any registered builders run; each
// one takes a slot of the set, so the builders get the slots that remain.
const uint16_t kBuiltinKeys[] = {
    kSerializationKeyStreamRead,
    kSerializationKeyStreamWrite,
    kSerializationKeyTypeTree,
    kSerializationKeyRemapPPtr,
    kSerializationKeySafeRead,
};

// Field and type attribute bits as the CLI metadata defines them; the low three bits of a field's
// flags hold its access level.
enum
{
    kFieldAttributeNotSerialized = 0x80,
    kFieldAttributeInitOnly = 0x20,
    kFieldAccessMask = 7,
    kFieldAccessPublic = 6,
    kTypeAttributeSerializable = 0x2000,
};

// Under a references-only key, fields whose type can never hold an object reference get no
// command.
bool IsReferencesOnly(uint16_t key) { return (key & kSerializationReferencesOnly) != 0; }

// The type code of a class's own type. It is used where there is only a class, such as an array's
// element class, and no field type to ask.
int32_t ClassTypeCode(ScriptingClass* klass) { return ScriptingTypeGetType(ScriptingClassGetType(klass)); }

// While core.object is unresolved, no class counts as an engine object.
bool DerivesFromEngineObject(ScriptingClass* klass, const CoreModuleScriptingClasses& core)
{
    return core.object != nullptr && ScriptingClassHasParent(klass, core.object);
}

// Fills the part of a command that every kind shares. execute is left for the caller to set. When
// the field has no element class, the element members repeat the field's own class and type code,
// so a plain int field has elementClass equal to klass.
SerializationCommand CommandFromFieldInfo(const SerializationFieldInfo& info)
{
    SerializationCommand command;
    command.field = info.field;
    command.name = info.name;
    command.className = info.klass != nullptr ? ScriptingClassGetName(info.klass) : nullptr;
    command.klass = info.klass;
    command.typeCode = info.typeCode;
    command.offset = ScriptingFieldGetOffset(info.field);
    command.metaFlags = info.metaFlags;
    command.elementClass = info.elementClass != nullptr ? info.elementClass : info.klass;
    command.elementTypeCode = info.elementClass != nullptr ? info.elementTypeCode : info.typeCode;
    command.isValueType = info.klass != nullptr && ScriptingClassIsValueType(info.klass) ? 1 : 0;
    return command;
}

// Warns only the first time for a list. The hierarchy is listed from the offending field up
// through its parents, with line numbers starting at the field's depth and falling by one per
// parent. The message reports kSerializationMaxDepth - 1 as the limit.
void ReportDepthLimit(SerializationCommandList& list, const SerializationFieldInfo& info)
{
    if (list.depthReported)
        return;
    list.depthReported = 1;

    core::string hierarchy;
    int line = info.depth;
    for (const SerializationFieldInfo* at = &info; at != nullptr; at = at->parent, --line)
        hierarchy += FormatString("%i: %s\n", line, SerializationFieldDisplayName(at->field).c_str());
    const core::string message = FormatString(
        "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of your serialized classes.\n\n"
        "Serialization hierarchy:\n%s",
        kSerializationMaxDepth - 1, SerializationFieldDisplayName(info.field).c_str(), hierarchy.c_str());

    // Looking up the script touches the manager's script list, so this happens only on the main
    // thread. Elsewhere, or when no script matches, the warning carries instance ID 0.
    int32_t instanceID = 0;
    if (CurrentThread::IsMainThread() && GetMonoManagerPtr() != nullptr)
    {
        if (MonoScript* script = FindMonoScriptForClass(GetMonoManager().GetScripts(), ScriptingFieldGetParent(info.field)))
            instanceID = script->GetInstanceID();
    }
    LogEntry(message.c_str(), 0, kBuilderSourceFile, 0, kLogModeWarningWithLocation, instanceID);
}

void AppendCallbackCommand(const SerializationCommandBuilder& builder, SerializationCommandList& list, bool before)
{
    const CoreModuleScriptingClasses& core = *builder.coreClasses;
    ScriptingMethod* interfaceMethod = before ? core.iSerializationCallbackReceiver_OnBeforeSerialize : core.iSerializationCallbackReceiver_OnAfterDeserialize;
    // There is no command when the table has no callback function for this kind or when the
    // interface method is unresolved.
    if (builder.table->callbackCommand == nullptr || interfaceMethod == nullptr)
        return;
    // The class's own implementation is found through an instance that is
    // never constructed nor kept.
    ScriptingObject* probe = ScriptingObjectNew(builder.klassWalked);
    ScriptingMethod* method = probe != nullptr ? ScriptingObjectGetVirtualMethod(probe, interfaceMethod) : nullptr;
    // When the class has no implementation to call, or the probe could not be allocated, no
    // command is added.
    if (method == nullptr)
        return;
    SerializationCommand command;
    command.execute = builder.table->callbackCommand;
    command.klass = builder.klassWalked;
    command.elementClass = builder.klassWalked;
    command.className = ScriptingClassGetName(builder.klassWalked);
    command.method = method;
    // Both flags are set explicitly, so the runner can tell the before-serialize call from the
    // after-deserialize call.
    command.isBeforeSerialize = before ? 1 : 0;
    command.isAfterDeserialize = before ? 0 : 1;
    list.commands.push_back(command);
}

bool ImplementsCallbackReceiver(ScriptingClass* klass, const CoreModuleScriptingClasses& core)
{
    return core.iSerializationCallbackReceiver != nullptr && ScriptingClassIsSubclassOf(klass, core.iSerializationCallbackReceiver);
}

// Keeps the field's FormerlySerializedAs names for the checked reader.
void RecordFormerNames(const SerializationCommandBuilder& builder, const SerializationFieldInfo& info)
{
    // formerNames is only set for the safe-read key (see MakeTopLevelSerializationCommandBuilder),
    // so only those lists collect renames.
    if (builder.formerNames == nullptr || builder.klassOfContainer == nullptr)
        return;
    ScriptingClass* attributeClass = builder.coreClasses->formerlySerializedAsAttribute;
    if (attributeClass == nullptr || !ScriptingFieldHasAttribute(builder.klassWalked, info.field, attributeClass))
        return;
    // The old name is read directly from each attribute object, using the offset of the attribute
    // class's m_oldName field.
    ScriptingField* oldName = ScriptingClassGetFieldFromName(attributeClass, "m_oldName");
    ScriptingArray* attributes = ScriptingFieldGetAttributes(info.field);
    if (oldName == nullptr || attributes == nullptr)
        return;
    // A field may carry several such attributes, and each non-empty old name is registered.
    // Entries that are not FormerlySerializedAs attributes are skipped.
    for (uint32_t i = 0; i < ScriptingArrayLength(attributes); ++i)
    {
        ScriptingObject* attribute = ScriptingArrayGetObjectElement(attributes, i);
        if (attribute == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(attribute), attributeClass))
            continue;
        ScriptingString* text = *reinterpret_cast<ScriptingString**>(reinterpret_cast<uint8_t*>(attribute) + ScriptingFieldGetOffset(oldName));
        const core::string formerName = ScriptingStringToCoreString(text);
        if (formerName.empty())
            continue;
        // The storage is created on the first rename, so lists whose fields have no former names
        // carry none.
        if (*builder.formerNames == nullptr)
            *builder.formerNames = std::make_unique<SerializationFormerNames>();
        (*builder.formerNames)->Add(ScriptingClassGetName(builder.klassOfContainer), formerName, info.name);
    }
}

// The commands of a nested class or struct, built into a list of their own.
void BuildNestedCommands(const SerializationCommandBuilder& builder, ScriptingClass* klass, const SerializationFieldInfo& parent,
    int depth, SerializationCommandList& outer, SerializationCommandList& nested)
{
    SerializationCommandBuilder inner = builder;
    inner.klassWalked = klass;
    inner.klassOfContainer = klass;
    inner.depth = depth;
    // The outer flag is copied in, so a depth warning already given for this list suppresses a
    // second one from the nested build.
    nested.depthReported = outer.depthReported;
    BuildSerializationCommandsForClass(inner, nested, false, &parent);
    // The flag is merged back, so later sibling fields and the top-level list also see that a
    // warning was given.
    outer.depthReported |= nested.depthReported;
}

void AppendWithNested(SerializationCommandList& list, SerializationCommand command, const SerializationCommandList& nested)
{
    // The runner uses subCommandCount to know how many following commands belong to this one. For
    // example, a struct with three serialized fields becomes this command with count 3, followed
    // by those three commands.
    command.subCommandCount = int32_t(nested.commands.size());
    list.commands.push_back(command);
    list.commands.insert(list.commands.end(), nested.commands.begin(), nested.commands.end());
}

// The element class comes from the array type for T[] fields, or from the List's element field
// otherwise. When no element class is found, or the table has no array command, the field gets
// nothing.
void BuildArrayCommand(const SerializationCommandBuilder& builder, const SerializationFieldInfo& info, SerializationCommandList& list)
{
    const SerializationCommandTable& table = *builder.table;
    const CoreModuleScriptingClasses& core = *builder.coreClasses;
    ScriptingClass* elementClass = nullptr;
    if (info.typeCode == kScriptingTypeSZArray)
        elementClass = ScriptingTypeGetClassOrElementClass(info.type);
    else if (ScriptingField* items = GetListElementField(info.klass))
        elementClass = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items));
    if (elementClass == nullptr || table.arrayCommand == nullptr)
        return;

    // The element is described as a field one level deeper than the array, with its own class
    // standing in as both class and element class.
    SerializationFieldInfo elementInfo = info;
    elementInfo.klass = elementClass;
    elementInfo.typeCode = ClassTypeCode(elementClass);
    elementInfo.elementClass = elementClass;
    elementInfo.elementTypeCode = elementInfo.typeCode;
    elementInfo.depth = info.depth + 1;

    SerializationCommand command = CommandFromFieldInfo(info);
    command.execute = table.arrayCommand;
    command.elementClass = elementClass;
    command.elementTypeCode = elementInfo.typeCode;

    const SerializationTypeEntry* entry = FindSerializationCommandForType(table, elementClass, info.field, core);
    // A type the table knows directly uses its array transfer as the element function. Its meta
    // flags are merged in even when the references-only check then drops the command.
    if (entry != nullptr && entry->transferArray != nullptr)
    {
        command.metaFlags |= entry->metaFlags;
        if (IsReferencesOnly(builder.key) && !entry->mayHoldReferences)
            return;
        command.elementTransfer = entry->transferArray;
        list.commands.push_back(command);
        return;
    }
    // Otherwise the element must be a struct or class that is not an enum, not an engine object
    // and is serializable. Its fields are then built as a nested list behind the array command.
    const bool nestable = (elementInfo.typeCode == kScriptingTypeValueType || elementInfo.typeCode == kScriptingTypeClass)
        && !ScriptingClassIsEnum(elementClass) && !DerivesFromEngineObject(elementClass, core);
    if (!nestable || table.nestedEntry.transferArray == nullptr || !IsClassSerializable(elementClass))
        return;
    SerializationCommandList nested;
    BuildNestedCommands(builder, elementClass, elementInfo, info.depth + 1, list, nested);
    // Under references-only, an empty nested list means no element field can hold a reference, so
    // the array is skipped.
    if (IsReferencesOnly(builder.key) && nested.commands.empty())
        return;
    command.elementTransfer = table.nestedEntry.transferArray;
    command.elementClassName = ScriptingClassGetName(elementClass);
    AppendWithNested(list, command, nested);
}

bool IsFixedBuffer(const SerializationFieldInfo& info, const CommonScriptingClasses& common)
{
    // Only fields of a nested container qualify (parent set); the attribute is looked up on the
    // containing class's field.
    return info.typeCode == kScriptingTypeValueType && info.parent != nullptr && common.fixedBufferAttribute != nullptr
        && ScriptingFieldHasAttribute(info.parent->klass, info.field, common.fixedBufferAttribute);
}

void BuildFixedBufferCommand(const SerializationCommandBuilder& builder, const SerializationFieldInfo& info, SerializationCommandList& list)
{
    // The buffer struct's element type is taken from its FixedElementField. Without that field
    // there is no command.
    ScriptingField* element = ScriptingClassGetFieldFromName(info.klass, "FixedElementField");
    if (element == nullptr)
        return;
    ScriptingClass* elementClass = ScriptingClassFromType(ScriptingFieldGetType(element));
    // Exactly the element's class: no enum mapping for buffers.
    const SerializationTypeEntry* entry = builder.table->FindExact(elementClass);
    if (entry == nullptr || entry->transferFixedBuffer == nullptr)
        return;
    SerializationCommand command = CommandFromFieldInfo(info);
    command.execute = entry->transferFixedBuffer;
    // The entry's flags plus the fixed-buffer flag replace the field's flags.
    command.metaFlags = entry->metaFlags | kSerializationMetaFixedBuffer;
    command.elementClass = elementClass;
    command.elementTypeCode = ClassTypeCode(elementClass);
    list.commands.push_back(command);
}

void BuildValueCommand(const SerializationCommandBuilder& builder, SerializationFieldInfo info, SerializationCommandList& list)
{
    const SerializationCommandTable& table = *builder.table;
    const CoreModuleScriptingClasses& core = *builder.coreClasses;
    const SerializationTypeEntry* entry = FindSerializationCommandForType(table, info.klass, info.field, core);
    if (entry != nullptr)
        info.metaFlags |= entry->metaFlags;
    if (entry != nullptr && entry->transfer != nullptr)
    {
        if (IsReferencesOnly(builder.key) && !entry->mayHoldReferences)
            return;
        SerializationCommand command = CommandFromFieldInfo(info);
        command.execute = entry->transfer;
        list.commands.push_back(command);
        return;
    }
    // The exposed-reference generic is matched by comparing class names with
    // core.exposedReference_1, not by class pointer.
    const bool exposedReference = info.typeCode == kScriptingTypeGenericInstance && core.exposedReference_1 != nullptr
        && strcmp(ScriptingClassGetName(info.klass), ScriptingClassGetName(core.exposedReference_1)) == 0;
    const bool nestable = (info.typeCode == kScriptingTypeValueType || info.typeCode == kScriptingTypeClass || exposedReference)
        && !ScriptingClassIsEnum(info.klass) && !DerivesFromEngineObject(info.klass, core);
    // Enums, engine objects, unserializable classes and tables without a nested transfer all end
    // here with no command.
    if (!nestable || table.nestedEntry.transfer == nullptr || !IsClassSerializable(info.klass))
        return;
    SerializationCommandList nested;
    BuildNestedCommands(builder, info.klass, info, info.depth + 1, list, nested);
    // Same as for arrays: a references-only key drops a nested class that contributes no commands.
    if (IsReferencesOnly(builder.key) && nested.commands.empty())
        return;
    SerializationCommand command = CommandFromFieldInfo(info);
    command.execute = table.nestedEntry.transfer;
    AppendWithNested(list, command, nested);
}
}

void SerializationFormerNames::Add(const char* containerName, const core::string& formerName, const char* currentName)
{
    // Both lookups compare texts, so each text is kept once per entry.
    texts.push_back(core::string(containerName));
    const char* container = texts.back().c_str();
    texts.push_back(formerName);
    const char* former = texts.back().c_str();
    texts.push_back(core::string(currentName));
    // Registers that, in the container class, the field once named former is now named current.
    renames.RegisterRenamedField(container, former, texts.back().c_str());
}

// Walked class, list class and container class all start as the same class at depth 0. When core
// classes are not yet built, coreClasses is null and the class walk adds no commands.
SerializationCommandBuilder MakeTopLevelSerializationCommandBuilder(uint16_t key, ScriptingClass* klass, SerializationCommandList& list)
{
    SerializationCommandBuilder builder;
    builder.klassWalked = klass;
    builder.klassOfList = klass;
    builder.coreClasses = GetCoreModuleScriptingClassesIfBuilt();
    builder.depth = 0;
    builder.key = key;
    builder.table = GetSerializationCommandTable(key);
    builder.klassOfContainer = klass;
    if (key == kSerializationKeySafeRead)
        builder.formerNames = &list.formerNames;
    return builder;
}

SerializationCommandSet::~SerializationCommandSet()
{
    // The set owns each list in its used slots and deletes them with it.
    for (int i = 0; i < count; ++i)
        MIRUX_DELETE(slots[i].list, kMemMono);
}

// A linear scan of the used slots; null when no list was built for the key.
const SerializationCommandList* SerializationCommandSet::Find(uint16_t key) const
{
    for (int i = 0; i < count; ++i)
    {
        if (slots[i].key == key)
            return slots[i].list;
    }
    return nullptr;
}

// Gives "Space::Class.field" when the declaring class has a namespace, else "Class.field", e.g.
// "Player.health".
core::string SerializationFieldDisplayName(ScriptingField* field)
{
    ScriptingClass* owner = ScriptingFieldGetParent(field);
    const char* space = ScriptingClassGetNamespace(owner);
    if (space != nullptr && space[0] != '\0')
        return FormatString("%s::%s.%s", space, ScriptingClassGetName(owner), ScriptingFieldGetName(field));
    return FormatString("%s.%s", ScriptingClassGetName(owner), ScriptingFieldGetName(field));
}

// A class must carry the serializable flag, be concrete, not come from corlib, and belong to an
// image the MonoManager indexes. Without a manager, nothing qualifies.
bool IsClassSerializable(ScriptingClass* klass)
{
    if (klass == nullptr || (ScriptingClassGetFlags(klass) & kTypeAttributeSerializable) == 0)
        return false;
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        return false;
    ScriptingImage* image = ScriptingClassGetImage(klass);
    if (image == ScriptingGetCorlibImage())
        return false;
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->GetImageIndex(image) != -1;
}

// Enums are looked up by their underlying type. Enums whose underlying type code is
// kScriptingTypeI8 or kScriptingTypeU8 are refused with an error. Types without an exact entry
// fall back to objectEntry only for classes that derive from the engine Object.
const SerializationTypeEntry* FindSerializationCommandForType(const SerializationCommandTable& table, ScriptingClass* klass,
    ScriptingField* field, const CoreModuleScriptingClasses& coreClasses)
{
    if (klass == nullptr)
        return nullptr;
    if (ScriptingClassIsEnum(klass))
    {
        ScriptingClass* underlying = ScriptingClassEnumBaseType(klass);
        if (underlying == nullptr)
            return nullptr;
        const int32_t code = ClassTypeCode(underlying);
        if (code == kScriptingTypeI8 || code == kScriptingTypeU8)
        {
            const core::string message = FormatUnsupportedEnumMessage(field);
            LogEntry(message.c_str(), 0, kBuilderSourceFile, 0, kLogModeError);
            return nullptr;
        }
        klass = underlying;
    }
    if (const SerializationTypeEntry* entry = table.FindExact(klass))
        return entry;
    if (ClassTypeCode(klass) == kScriptingTypeClass && DerivesFromEngineObject(klass, coreClasses))
        return &table.objectEntry;
    return nullptr;
}

// The checks run in order, and the first one that fails rejects the field. metaFlags is cleared
// first so builders can merge entry flags into it. Static, init-only and non-serialized fields,
// dictionaries, delegates, and class fields typed as their own declaring class (unless engine
// objects) are rejected before the depth check. The depth limit cuts only class, array and List
// fields, so structs are not cut by it. A public field passes, as does any field of a class with
// the private-variables attribute or with SerializeField.
bool IsFieldSerializable(SerializationCommandList& list, ScriptingClass* klassWalked, int depth, SerializationFieldInfo& info,
    const CoreModuleScriptingClasses& coreClasses)
{
    info.metaFlags = 0;
    if ((info.fieldFlags & (kScriptingFieldAttributeStatic | kFieldAttributeInitOnly | kFieldAttributeNotSerialized)) != 0)
        return false;
    if (ScriptingClassIsDictionary(info.klass))
        return false;
    if (info.typeCode == kScriptingTypeClass)
    {
        const CommonScriptingClasses& common = GetCommonScriptingClasses();
        if (common.multicastDelegate != nullptr && ScriptingClassHasParent(info.klass, common.multicastDelegate))
            return false;
        if (info.klass == ScriptingFieldGetParent(info.field) && !DerivesFromEngineObject(info.klass, coreClasses))
            return false;
    }
    if (depth >= kSerializationMaxDepth
        && (info.typeCode == kScriptingTypeClass || info.typeCode == kScriptingTypeSZArray || ScriptingClassIsList(info.klass)))
    {
        ReportDepthLimit(list, info);
        return false;
    }
    if (info.name == nullptr || strchr(info.name, '.') != nullptr)
        return false;
    if ((info.fieldFlags & kFieldAccessMask) == kFieldAccessPublic)
        return true;
    if (ScriptingClassHasAttribute(klassWalked, coreClasses.serializePrivateVariables))
        return true;
    return ScriptingFieldHasAttribute(klassWalked, info.field, coreClasses.serializeField);
}

// info is reset and filled from the field's runtime metadata whether or not the field passes. The
// depth comes from the builder, not from the parent.
bool MakeSerializationFieldInfo(SerializationFieldInfo& info, const SerializationFieldInfo* parent, ScriptingField* field,
    const SerializationCommandBuilder& builder, SerializationCommandList& list)
{
    info = SerializationFieldInfo();
    info.field = field;
    info.type = ScriptingFieldGetType(field);
    info.klass = ScriptingClassFromType(info.type);
    info.typeCode = ScriptingTypeGetType(info.type);
    info.fieldFlags = ScriptingFieldGetFlags(field);
    info.name = ScriptingFieldGetName(field);
    info.key = builder.key;
    info.depth = builder.depth;
    info.coreClasses = builder.coreClasses;
    info.parent = parent;
    return IsFieldSerializable(list, builder.klassWalked, builder.depth, info, *builder.coreClasses);
}

void BuildSerializationCommandForField(const SerializationCommandBuilder& builder, const SerializationFieldInfo& info, SerializationCommandList& list)
{
    // Arrays and Lists are checked first, so a List is never handled as a plain value.
    if (info.typeCode == kScriptingTypeSZArray || ScriptingClassIsList(info.klass))
        BuildArrayCommand(builder, info, list);
    else if (IsFixedBuffer(info, GetCommonScriptingClasses()))
        BuildFixedBufferCommand(builder, info, list);
    else
        BuildValueCommand(builder, info, list);
}

// Commands come in this order: before-serialize callback, base class fields, own fields,
// after-deserialize callback. baseWalk suppresses the callbacks for base classes, so a class gets
// at most one pair. The base chain stops at MonoBehaviour, ScriptableObject, the engine Object or
// a dictionary. Base fields keep the builder's klassOfContainer, so their renames are filed under
// the class being built.
void BuildSerializationCommandsForClass(const SerializationCommandBuilder& builder, SerializationCommandList& list, bool baseWalk,
    const SerializationFieldInfo* parent)
{
    // Without a class, core classes or a table for the key, the list stays empty.
    if (builder.klassWalked == nullptr || builder.coreClasses == nullptr || builder.table == nullptr)
        return;
    const CoreModuleScriptingClasses& core = *builder.coreClasses;
    const bool callbacks = !baseWalk && ImplementsCallbackReceiver(builder.klassWalked, core);
    if (callbacks)
        AppendCallbackCommand(builder, list, true);

    ScriptingClass* base = ScriptingClassGetParent(builder.klassWalked);
    if (base != nullptr && base != core.monoBehaviour && base != core.scriptableObject && base != core.object && !ScriptingClassIsDictionary(base))
    {
        SerializationCommandBuilder baseBuilder = builder;
        baseBuilder.klassWalked = base;
        BuildSerializationCommandsForClass(baseBuilder, list, true, nullptr);
    }

    dynamic_array<ScriptingField*> fields(kMemTempAlloc);
    ScriptingClassGetFields(builder.klassWalked, fields);
    for (ScriptingField* field : fields)
    {
        SerializationFieldInfo info;
        if (MakeSerializationFieldInfo(info, parent, field, builder, list))
        {
            RecordFormerNames(builder, info);
            BuildSerializationCommandForField(builder, info, list);
        }
    }

    if (callbacks)
        AppendCallbackCommand(builder, list, false);
}

bool BuildSerializationCommandsForKey(uint16_t key, ScriptingClass* klass, SerializationCommandSet& set, uint8_t& depthReported)
{
    // With no table for the key, nothing is stored and false is returned. When the set is full, an
    // error is logged and the list is refused.
    const SerializationCommandTable* table = GetSerializationCommandTable(key);
    if (table == nullptr)
        return false;
    if (set.count >= kSerializationMaxCommandLists)
    {
        const core::string message = FormatString("Serialization command list for key 0x%x of class '%s' refused: a class holds at most %d lists.",
            unsigned(key), klass != nullptr ? ScriptingClassGetName(klass) : "", int(kSerializationMaxCommandLists));
        LogEntry(message.c_str(), 0, kBuilderSourceFile, 0, kLogModeError);
        return false;
    }
    SerializationCommandList* list = MIRUX_NEW(SerializationCommandList, kMemMono)();
    // The list inherits the caller's flag, and its flag is copied back out afterwards, so one
    // warning covers every key built for the class.
    list->depthReported = depthReported;
    const SerializationCommandBuilder builder = MakeTopLevelSerializationCommandBuilder(key, klass, *list);
    BuildSerializationCommandsForClass(builder, *list, false, nullptr);
    set.slots[set.count].key = key;
    set.slots[set.count].list = list;
    ++set.count;
    if (list->depthReported)
        depthReported = 1;
    return true;
}

SerializationCommandSet* BuildSerializationCommandSet(ScriptingClass* klass, uint8_t& depthReported)
{
    // A set is always returned, even when some keys produced no list; the registered builders run
    // after the built-in keys.
    SerializationCommandSet* set = MIRUX_NEW(SerializationCommandSet, kMemMono)();
    for (uint16_t key : kBuiltinKeys)
        BuildSerializationCommandsForKey(key, klass, *set, depthReported);
    RunSerializationCommandBuilders(klass, *set, depthReported);
    return set;
}

void DestroySerializationCommandSet(SerializationCommandSet* set)
{
    if (set != nullptr)
        MIRUX_DELETE(set, kMemMono);
}

// Returns null for a null cache or a key with no list. The loop body runs at most once: a failed
// compare-exchange leaves the winner's non-null set in expected. Several threads may build at the
// same time; only one set is published, and each losing thread destroys its own copy, though its
// depth warnings may already have been issued.
const SerializationCommandList* GetScriptCacheSerializationCommands(MonoScriptCache* cache, uint16_t key, uint8_t& depthReported)
{
    if (cache == nullptr)
        return nullptr;
    std::atomic<SerializationCommandSet*>& published = cache->GetSerializationCommands();
    SerializationCommandSet* set = published.load(std::memory_order_acquire);
    while (set == nullptr)
    {
        SerializationCommandSet* built = BuildSerializationCommandSet(cache->GetClass(), depthReported);
        SerializationCommandSet* expected = nullptr;
        if (published.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
            set = built;
        else
        {
            DestroySerializationCommandSet(built);
            set = expected;
        }
    }
    return set->Find(key);
}
