/*
 * Wraps the Mono embedding API in the engine's Scripting* functions, mostly with null guards, so
 * callers never touch Mono types directly. Internal-call names are recorded in a set guarded by a
 * mutex, so registration can be checked later. Reflection helpers look up classes, methods, fields
 * and attributes, while the string and array helpers convert between managed and engine
 * containers. GC handle records either pin a managed object strongly or track it weakly. A new
 * object made for a record gets a back-pointer to that record in its first field. A liveness walk
 * must run as Begin, any number of FromRoot/FromStatics calls, then End, because Begin holds off
 * collection and End turns it back on.
 */
#include "Runtime/Mono/Bridge/ScriptingApi.h"

#include <pthread.h>

#include <cstring>
#include <unordered_set>

#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>
#include <mono/metadata/tokentype.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/UnicodeConversion.h"

namespace
{
// Names registered with ScriptingAddInternalCall, for the coverage check.
Mutex s_InternalCallNamesMutex;
// Allocated on the first registration and not deleted anywhere here. It stays null until then, so
// every lookup made before any registration answers false.
std::unordered_set<std::string>* s_InternalCallNames = nullptr;

// Walks outward through the declaring types and returns true if any name contains a backtick, the
// metadata marker of generic arity. For example, both "List`1" and a class nested inside "Outer`1"
// count as generic.
bool ClassNameHasGenericArity(ScriptingClass* klass)
{
    for (ScriptingClass* current = klass; current != nullptr; current = mono_class_get_nesting_type(current))
    {
        if (strchr(mono_class_get_name(current), '`') != nullptr)
            return true;
    }
    return false;
}

}

// --- Internal calls ---------------------------------------------------------

void ScriptingAddInternalCall(const char* name, const void* function)
{
    // The runtime registration happens outside the lock, and only the name bookkeeping is guarded.
    // Registering the same name twice leaves one entry in the set.
    mono_add_internal_call(name, function);
    Mutex::AutoLock lock(s_InternalCallNamesMutex);
    if (s_InternalCallNames == nullptr)
        s_InternalCallNames = new std::unordered_set<std::string>();
    s_InternalCallNames->insert(name);
}

// Exact string match against the recorded names. Taking the lock makes the check consistent with
// registrations running on other threads.
bool ScriptingIsInternalCallRegistered(const char* name)
{
    Mutex::AutoLock lock(s_InternalCallNamesMutex);
    return s_InternalCallNames != nullptr && s_InternalCallNames->count(name) != 0;
}

// --- Images and classes -----------------------------------------------------

ScriptingImage* ScriptingGetCorlibImage() { return mono_get_corlib(); }
ScriptingImage* ScriptingClassGetImage(ScriptingClass* klass) { return mono_class_get_image(klass); }
const char* ScriptingClassGetAssemblyName(ScriptingClass* klass) { return ScriptingImageGetName(mono_class_get_image(klass)); }
ScriptingDomain* ScriptingDomainGet() { return mono_get_root_domain(); }

// Loads through the root domain. Returns null when there is no root domain, when the path is null
// or empty, or when the runtime fails to open the assembly.
ScriptingImage* ScriptingOpenAssemblyImage(const char* path)
{
    MonoDomain* domain = mono_get_root_domain();
    if (domain == nullptr || path == nullptr || path[0] == '\0')
        return nullptr;
    MonoAssembly* assembly = mono_domain_assembly_open(domain, path);
    return assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
}

// Keeps only what follows the last '/', so "/game/Managed/Foo.dll" gives "Foo.dll". It falls back
// to the assembly name when the image has no file, and gives "" for a null image. Only '/' is
// treated as a separator.
const char* ScriptingImageGetName(ScriptingImage* image)
{
    if (image == nullptr)
        return "";
    // The file name ("MiruxEngine.CoreModule.dll"), as the build lists assemblies.
    const char* path = mono_image_get_filename(image);
    if (path == nullptr)
        return mono_image_get_name(image);
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// A null namespace is passed as "", which is the global namespace.
ScriptingClass* ScriptingClassFromName(ScriptingImage* image, const char* namespaceName, const char* name)
{
    if (image == nullptr || name == nullptr)
        return nullptr;
    return mono_class_from_name(image, namespaceName != nullptr ? namespaceName : "", name);
}

const char* ScriptingClassGetName(ScriptingClass* klass) { return mono_class_get_name(klass); }
const char* ScriptingClassGetNamespace(ScriptingClass* klass) { return mono_class_get_namespace(klass); }

// Builds "Namespace.Name", or just "Name" when the namespace is empty. A nested type gets no
// declaring-type prefix here.
core::string ScriptingClassFullName(ScriptingClass* klass)
{
    core::string name(kMemString);
    const char* nameSpace = mono_class_get_namespace(klass);
    if (nameSpace != nullptr && nameSpace[0] != '\0')
    {
        name += nameSpace;
        name += ".";
    }
    name += mono_class_get_name(klass);
    return name;
}
ScriptingClass* ScriptingClassGetParent(ScriptingClass* klass) { return mono_class_get_parent(klass); }
ScriptingClass* ScriptingClassGetDeclaringType(ScriptingClass* klass) { return mono_class_get_nesting_type(klass); }

// Passes check_interfaces as true, so a class that implements the interface `parent` also answers
// true.
bool ScriptingClassIsSubclassOf(ScriptingClass* klass, ScriptingClass* parent)
{
    if (klass == nullptr || parent == nullptr)
        return false;
    return mono_class_is_subclass_of(klass, parent, true) != 0;
}

// Same test with interfaces ignored, so only the chain of base classes counts.
bool ScriptingClassHasParent(ScriptingClass* klass, ScriptingClass* parent)
{
    if (klass == nullptr || parent == nullptr)
        return false;
    return mono_class_is_subclass_of(klass, parent, false) != 0;
}

bool ScriptingClassIsValueType(ScriptingClass* klass) { return mono_class_is_valuetype(klass) != 0; }
bool ScriptingClassIsEnum(ScriptingClass* klass) { return mono_class_is_enum(klass) != 0; }
bool ScriptingClassIsAbstract(ScriptingClass* klass) { return (mono_class_get_flags(klass) & kScriptingTypeAttributeAbstract) != 0; }
bool ScriptingClassIsInterface(ScriptingClass* klass) { return (mono_class_get_flags(klass) & kScriptingTypeAttributeInterface) != 0; }

// A class is inflated when its type code is a generic instance, which means a constructed generic
// such as List<int>.
bool ScriptingClassIsInflated(ScriptingClass* klass)
{
    return klass != nullptr && mono_type_get_type(mono_class_get_type(klass)) == kScriptingTypeGenericInstance;
}

// The inflated test runs first, so List<int> answers false even though its name "List`1" carries
// an arity. The definition List`1 answers true, and so does a non-generic class nested in a
// generic one.
bool ScriptingClassIsGeneric(ScriptingClass* klass)
{
    return klass != nullptr && !ScriptingClassIsInflated(klass) && ClassNameHasGenericArity(klass);
}

uint32_t ScriptingClassGetFlags(ScriptingClass* klass) { return mono_class_get_flags(klass); }
int32_t ScriptingClassGetInstanceSize(ScriptingClass* klass) { return mono_class_instance_size(klass); }

// Value-type elements take their unboxed size and reference elements take one pointer. For
// example, a struct of two ints gives 8, and any class gives 8 on a 64-bit build.
int32_t ScriptingClassArrayElementSize(ScriptingClass* klass)
{
    return mono_class_is_valuetype(klass) ? mono_class_value_size(klass, nullptr) : int32_t(sizeof(void*));
}

int32_t ScriptingArrayClassElementSize(ScriptingClass* arrayClass) { return mono_array_element_size(arrayClass); }
ScriptingType* ScriptingClassGetType(ScriptingClass* klass) { return mono_class_get_type(klass); }
ScriptingClass* ScriptingClassFromType(ScriptingType* type) { return mono_class_from_mono_type(type); }

ScriptingObject* ScriptingClassGetSystemTypeObject(ScriptingClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)));
}

ScriptingClass* ScriptingClassFromSystemType(ScriptingObject* systemType)
{
    if (systemType == nullptr)
        return nullptr;
    // The runtime's lookup costs tens of nanoseconds and GetComponent<T> asks
    // it on every call. A runtime type object is unique per type and kept by
    // the domain for good (the collector never moves it), so its class is
    // remembered per thread by address; other type objects (type builders)
    // may die and are never remembered.
    struct CachedClass
    {
        ScriptingObject* type;
        ScriptingClass* klass;
    };
    enum { kCachedClassCount = 64 };
    static thread_local CachedClass s_Cache[kCachedClassCount];
    // Resolved once on the first call, as a function-local static, and then shared by every
    // thread.
    static ScriptingClass* const s_RuntimeType = ScriptingClassFromName(mono_get_corlib(), "System", "RuntimeType");
    // Objects are aligned, so the slot comes from the address bits above bit 4, modulo 64. For
    // example, address 0x1040 gives 0x104 = 260, and 260 % 64 = 4. A colliding type simply
    // overwrites the slot.
    CachedClass& cached = s_Cache[(reinterpret_cast<uintptr_t>(systemType) >> 4) % kCachedClassCount];
    if (cached.type == systemType)
        return cached.klass;
    MonoType* type = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(systemType));
    ScriptingClass* klass = type != nullptr ? mono_class_from_mono_type(type) : nullptr;
    // Only objects whose class is exactly System.RuntimeType are stored. A type that fails to
    // resolve returns null and is never cached.
    if (klass != nullptr && s_RuntimeType != nullptr && mono_object_get_class(systemType) == s_RuntimeType)
        cached = CachedClass{ systemType, klass };
    return klass;
}

ScriptingClass* ScriptingClassEnumBaseType(ScriptingClass* enumClass)
{
    MonoType* base = mono_class_enum_basetype(enumClass);
    return base != nullptr ? mono_class_from_mono_type(base) : nullptr;
}

// The runtime allocates the attribute info and it is freed right after the query. Null info means
// the class has no custom attributes at all.
bool ScriptingClassHasAttribute(ScriptingClass* klass, ScriptingClass* attributeClass)
{
    if (klass == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_class(klass);
    if (info == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(info, attributeClass) != 0;
    mono_custom_attrs_free(info);
    return has;
}

// Appends without clearing the array. It yields only the methods declared on klass itself, not
// inherited ones; the field and nested-type helpers below work the same way.
void ScriptingClassGetMethods(ScriptingClass* klass, dynamic_array<ScriptingMethod*>& methods)
{
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        methods.push_back(method);
}

void ScriptingClassGetFields(ScriptingClass* klass, dynamic_array<ScriptingField*>& fields)
{
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        fields.push_back(field);
}

void ScriptingClassGetNestedTypes(ScriptingClass* klass, dynamic_array<ScriptingClass*>& nested)
{
    void* iterator = nullptr;
    while (MonoClass* inner = mono_class_get_nested_types(klass, &iterator))
        nested.push_back(inner);
}

ScriptingField* ScriptingClassGetFieldFromName(ScriptingClass* klass, const char* name)
{
    return klass != nullptr ? mono_class_get_field_from_name(klass, name) : nullptr;
}

// --- Methods ----------------------------------------------------------------

ScriptingMethod* ScriptingFindMethod(ScriptingClass* klass, const char* name, int argumentCount)
{
    return ScriptingFindMethodWithFlags(klass, name, argumentCount, 0);
}

// Searches klass and then each parent in turn, returning the first match in declaration order. An
// argumentCount of -1 matches any parameter count, and generic method definitions are always
// skipped. For example, ".ctor", 0, kScriptingMethodThisClassOnly finds only a parameterless
// constructor declared on klass itself.
ScriptingMethod* ScriptingFindMethodWithFlags(ScriptingClass* klass, const char* name, int argumentCount, int flags)
{
    // Computed once, so unfiltered lookups skip the instance and static checks entirely.
    const bool filtered = (flags & (kScriptingMethodInstanceOnly | kScriptingMethodStaticOnly | kScriptingMethodParameterless)) != 0;
    for (ScriptingClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(current, &iterator))
        {
            if (strcmp(mono_method_get_name(method), name) != 0)
                continue;
            MonoMethodSignature* signature = mono_method_signature(method);
            // A method whose signature cannot be read counts as having zero parameters. Such a
            // method still matches a lookup with argumentCount 0 or -1.
            const int parameters = signature != nullptr ? int(mono_signature_get_param_count(signature)) : 0;
            if (argumentCount != -1 && parameters != argumentCount)
                continue;
            if (ScriptingMethodIsGenericDefinition(method))
                continue;
            if (filtered)
            {
                const bool isInstance = signature != nullptr && mono_signature_is_instance(signature);
                if ((flags & kScriptingMethodStaticOnly) != 0 && isInstance)
                    continue;
                if ((flags & kScriptingMethodInstanceOnly) != 0 && !isInstance)
                    continue;
                if ((flags & kScriptingMethodParameterless) != 0 && parameters != 0)
                    continue;
            }
            return method;
        }
        // With kScriptingMethodThisClassOnly the search stops after the first class, so inherited
        // methods are never returned.
        if ((flags & kScriptingMethodThisClassOnly) != 0)
            return nullptr;
    }
    return nullptr;
}

const char* ScriptingMethodGetName(ScriptingMethod* method) { return mono_method_get_name(method); }
ScriptingClass* ScriptingMethodGetClass(ScriptingMethod* method) { return mono_method_get_class(method); }

int ScriptingMethodGetArgumentCount(ScriptingMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    return signature != nullptr ? int(mono_signature_get_param_count(signature)) : 0;
}

// Parameter types are only reachable by iterating, so the loop counts up to the index. A negative
// or out-of-range index gives null; for example, index 2 of a two-parameter method.
ScriptingType* ScriptingMethodGetNthArgumentType(ScriptingMethod* method, int index)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr || index < 0)
        return nullptr;
    void* iterator = nullptr;
    int position = 0;
    while (MonoType* type = mono_signature_get_params(signature, &iterator))
    {
        if (position++ == index)
            return type;
    }
    return nullptr;
}

ScriptingType* ScriptingMethodGetReturnType(ScriptingMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    return signature != nullptr ? mono_signature_get_return_type(signature) : nullptr;
}

bool ScriptingMethodIsInstance(ScriptingMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    return signature != nullptr && mono_signature_is_instance(signature);
}

bool ScriptingMethodHasAttribute(ScriptingMethod* method, ScriptingClass* attributeClass)
{
    if (method == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_method(method);
    if (info == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(info, attributeClass) != 0;
    mono_custom_attrs_free(info);
    return has;
}

bool ScriptingMethodIsGenericDefinition(ScriptingMethod* method)
{
    // No public predicate: the generic-parameter table names the methods
    // that own parameters. Constructed methods carry no definition token.
    const uint32_t token = mono_method_get_token(method);
    // Tokens from any other table, such as those of constructed generic methods, answer false.
    if (mono_metadata_token_table(token) != MONO_TABLE_METHOD)
        return false;
    MonoImage* image = mono_class_get_image(mono_method_get_class(method));
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_GENERICPARAM);
    const int rows = table != nullptr ? mono_table_info_get_rows(table) : 0;
    // Owner is a TypeOrMethodDef coded index: row << 1 | 1 for a method.
    const uint32_t owner = (mono_metadata_token_index(token) << 1) | 1u;
    for (int row = 0; row < rows; ++row)
    {
        if (mono_metadata_decode_row_col(table, row, MONO_GENERICPARAM_OWNER) == owner)
            return true;
    }
    return false;
}

ScriptingMethod* ScriptingObjectGetVirtualMethod(ScriptingObject* object, ScriptingMethod* method)
{
    return mono_object_get_virtual_method(object, method);
}

// --- Fields and types -------------------------------------------------------

const char* ScriptingFieldGetName(ScriptingField* field) { return mono_field_get_name(field); }
uint32_t ScriptingFieldGetFlags(ScriptingField* field) { return mono_field_get_flags(field); }
ScriptingClass* ScriptingFieldGetParent(ScriptingField* field) { return mono_field_get_parent(field); }
int32_t ScriptingFieldGetOffset(ScriptingField* field) { return int32_t(mono_field_get_offset(field)); }
ScriptingType* ScriptingFieldGetType(ScriptingField* field) { return mono_field_get_type(field); }

// The first argument is ignored, and the field's own parent class is used for the attribute
// lookup.
bool ScriptingFieldHasAttribute(ScriptingClass*, ScriptingField* field, ScriptingClass* attributeClass)
{
    if (field == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_field(mono_field_get_parent(field), field);
    if (info == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(info, attributeClass) != 0;
    mono_custom_attrs_free(info);
    return has;
}

// Builds a new managed array holding the field's constructed attribute instances. Gives null for a
// null field or for a field with no custom attributes.
ScriptingArray* ScriptingFieldGetAttributes(ScriptingField* field)
{
    if (field == nullptr)
        return nullptr;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_field(mono_field_get_parent(field), field);
    if (info == nullptr)
        return nullptr;
    MonoArray* attributes = mono_custom_attrs_construct(info);
    mono_custom_attrs_free(info);
    return attributes;
}

int ScriptingTypeGetType(ScriptingType* type) { return mono_type_get_type(type); }

// A single-dimension or multi-dimension array gives its element class, so int[] gives Int32. Any
// other type gives its own class. Only one level is stripped, so int[][] gives int[].
ScriptingClass* ScriptingTypeGetClassOrElementClass(ScriptingType* type)
{
    MonoClass* klass = mono_class_from_mono_type(type);
    const int code = mono_type_get_type(type);
    if (code == kScriptingTypeSZArray || code == kScriptingTypeArray)
        return mono_class_get_element_class(klass);
    return klass;
}

// The returned name is runtime memory and must be released with ScriptingFree.
char* ScriptingTypeGetName(ScriptingType* type) { return mono_type_get_name(type); }
void ScriptingFree(void* runtimeMemory) { mono_free(runtimeMemory); }

// The corlib image check keeps a same-named "List`1" type from another assembly from matching.
bool ScriptingClassIsList(ScriptingClass* klass)
{
    return klass != nullptr && strcmp(mono_class_get_name(klass), "List`1") == 0 && mono_class_get_image(klass) == mono_get_corlib();
}

bool ScriptingClassIsDictionary(ScriptingClass* klass)
{
    return klass != nullptr && strcmp(mono_class_get_name(klass), "Dictionary`2") == 0 && mono_class_get_image(klass) == mono_get_corlib();
}

ScriptingField* GetListElementField(ScriptingClass* klass)
{
    // By name: the corlib orders List<T>'s fields its own way.
    return ScriptingClassIsList(klass) ? mono_class_get_field_from_name(klass, "_items") : nullptr;
}

// The type name is runtime memory and is freed once the message is formatted. A null name is
// printed as empty.
core::string FormatUnsupportedEnumMessage(ScriptingField* field)
{
    char* typeName = mono_type_get_name(mono_field_get_type(field));
    const core::string message = FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'",
        typeName != nullptr ? typeName : "", mono_field_get_name(field), mono_class_get_name(mono_field_get_parent(field)));
    mono_free(typeName);
    return message;
}

// --- Objects ----------------------------------------------------------------

ScriptingObject* ScriptingObjectNew(ScriptingClass* klass) { return mono_object_new(mono_domain_get(), klass); }
ScriptingObject* ScriptingObjectNewIfClass(ScriptingClass* klass) { return klass != nullptr ? ScriptingObjectNew(klass) : nullptr; }
ScriptingClass* ScriptingObjectGetClass(ScriptingObject* object) { return mono_object_get_class(object); }
void* ScriptingObjectUnbox(ScriptingObject* boxed) { return mono_object_unbox(boxed); }

// Runs only a zero-argument constructor declared on the object's own class. If there is none, the
// object stays as allocated. A managed exception thrown by the constructor is logged and not
// propagated.
void ScriptingRunDefaultConstructor(ScriptingObject* object)
{
    if (object == nullptr)
        return;
    MonoMethod* constructor = ScriptingFindMethodWithFlags(mono_object_get_class(object), ".ctor", 0, kScriptingMethodThisClassOnly);
    if (constructor == nullptr)
        return;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(constructor, object, nullptr, &exception);
    if (exception != nullptr)
        ScriptingLogException(exception, 0, nullptr, true);
}

// Leaves the exception pending on the current thread. Because overwrite is false, an exception
// that is already pending stays in place.
void ScriptingRaiseManagedException(ScriptingObject* exception)
{
    mono_runtime_set_pending_exception(reinterpret_cast<MonoException*>(exception), false);
}

// --- Strings ----------------------------------------------------------------

ScriptingString* ScriptingStringNew(const char* utf8) { return mono_string_new(mono_domain_get(), utf8 != nullptr ? utf8 : ""); }

// A negative byte count is clamped to zero, which gives an empty string.
ScriptingString* ScriptingStringNewWithLength(const char* utf8, int32_t byteCount)
{
    return mono_string_new_len(mono_domain_get(), utf8, uint32_t(byteCount > 0 ? byteCount : 0));
}

int32_t ScriptingStringLength(ScriptingString* text) { return mono_string_length(text); }
// A null string reads as length 0 here.
int32_t ScriptingStringLengthByRef(ScriptingString* const* text) { return *text != nullptr ? mono_string_length(*text) : 0; }
const uint16_t* ScriptingStringChars(ScriptingString* text) { return reinterpret_cast<const uint16_t*>(mono_string_chars(text)); }
const uint16_t* ScriptingStringCharsByRef(ScriptingString* const* text) { return ScriptingStringChars(*text); }

// Each UTF-16 unit is budgeted 4 bytes, so strings of up to 499 units (1996 bytes) convert on the
// stack. Longer ones use a temporary heap buffer that is freed before returning. A null string, or
// one that fails conversion, gives an empty string.
core::string ScriptingStringToCoreString(ScriptingString* text)
{
    if (text == nullptr)
        return core::string(kMemString);
    const size_t units = size_t(mono_string_length(text));
    const size_t capacity = units * 4;
    char stackBuffer[1999];
    char* buffer = capacity <= sizeof(stackBuffer) ? stackBuffer : static_cast<char*>(MIRUX_MALLOC(kMemTempAlloc, capacity));
    size_t bytes = 0;
    const bool legal = ConvertUtf16ToUtf8Buffer(reinterpret_cast<const uint16_t*>(mono_string_chars(text)), units, buffer, bytes);
    core::string result(legal ? buffer : "", legal ? bytes : 0, kMemString);
    if (buffer != stackBuffer)
        MIRUX_FREE(kMemTempAlloc, buffer);
    return result;
}

core::string ScriptingStringToCoreStringByRef(ScriptingString* const* text)
{
    return ScriptingStringToCoreString(*text);
}

// --- Arrays -----------------------------------------------------------------

ScriptingArray* ScriptingArrayNew(ScriptingClass* elementClass, int32_t, uint32_t length)
{
    return mono_array_new(mono_domain_get(), elementClass, length);
}

ScriptingClass* ScriptingArrayClassGet(ScriptingClass* elementClass, int rank) { return mono_array_class_get(elementClass, uint32_t(rank)); }
uint32_t ScriptingArrayLength(ScriptingArray* array) { return uint32_t(mono_array_length(array)); }
uint32_t ScriptingArrayLengthSafe(ScriptingArray* array) { return array != nullptr ? uint32_t(mono_array_length(array)) : 0; }

// Clears the output first. A null array gives an empty vector, and null elements become empty
// strings through the null case of ScriptingStringToCoreString.
void ScriptingStringArrayToStringVector(ScriptingArray* array, std::vector<core::string>& strings)
{
    strings.clear();
    const uint32_t length = ScriptingArrayLengthSafe(array);
    strings.reserve(length);
    for (uint32_t i = 0; i < length; ++i)
        strings.push_back(ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(ScriptingArrayGetObjectElement(array, i))));
}

// Each string is passed with its byte size, so embedded zero bytes are kept and do not end the
// managed string.
ScriptingArray* ScriptingStringArrayFromStrings(const std::vector<core::string>& strings)
{
    ScriptingArray* array = ScriptingArrayNew(mono_get_string_class(), int32_t(sizeof(void*)), uint32_t(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i)
        ScriptingArraySetObjectElementTyped(array, uint32_t(i), ScriptingStringNewWithLength(strings[i].c_str(), int32_t(strings[i].size())));
    return array;
}

// --- Handle records ---------------------------------------------------------

void ScriptingGCHandle::Acquire(void* target, ScriptingGCHandleKind newKind)
{
    // Resets the record before acquiring. A null target leaves handle at -1 and object at null,
    // with the new kind set.
    kind = newKind;
    object = nullptr;
    handle = -1;
    if (target == nullptr)
        return;
    MonoObject* managed = static_cast<MonoObject*>(target);
    // A weak handle does not keep the target alive, so no pointer is cached. Later lookups must go
    // through the handle and see null once the object has been collected.
    if (newKind == kScriptingGCHandleWeak)
    {
        handle = int64_t(mono_gchandle_new_weakref(managed, false));
        return;
    }
    // The strong handle is pinned, so the object can neither move nor die. That is why its address
    // can be cached in `object` and returned directly.
    handle = int64_t(mono_gchandle_new(managed, true));
    object = managed;
}

void ScriptingGCHandle::AcquireStrong(void* target)
{
    Acquire(target, kScriptingGCHandleStrong);
}

// Frees a live handle and clears every field. Calling it twice does nothing the second time,
// because handle is already -1.
void ScriptingGCHandle::Release()
{
    if (handle != -1)
        mono_gchandle_free(uint32_t(handle));
    handle = -1;
    kind = kScriptingGCHandleNone;
    object = nullptr;
}

// Returns the live object if there is one. Otherwise it first releases the old handle (for
// example, a weak one whose target died) and then makes a new strongly held object. With a null
// klass it returns null after the release.
void* ScriptingGCHandle::GetOrCreateObject(void* klass)
{
    if (MonoObject* live = ScriptingGCHandleGetObject(*this))
        return live;
    Release();
    if (klass == nullptr)
        return nullptr;
    // The back-pointer goes into the first field: an instance without room
    // for it would have it written over the next object of the heap.
    MonoClass* monoClass = static_cast<MonoClass*>(klass);
    // The instance must hold the object header plus one pointer. With 8-byte pointers that is
    // header + 8 bytes, so a class with no instance fields is refused.
    if (mono_class_instance_size(monoClass) < int32_t(kScriptingObjectHeaderSize + sizeof(ScriptingGCHandle*)))
    {
        ErrorString(FormatString("Class %s has no first field to hold its native record; no object is made.", mono_class_get_name(monoClass)).c_str());
        return nullptr;
    }
    MonoObject* created = mono_object_new(mono_domain_get(), monoClass);
    if (created == nullptr)
        return nullptr;
    // The strong handle must be taken before the back-pointer is written so the new object stays
    // alive and in place. The stored `this` means the record must stay at its address while the
    // object refers to it.
    AcquireStrong(created);
    // The script side finds its native record through the first field.
    *reinterpret_cast<ScriptingGCHandle**>(reinterpret_cast<char*>(created) + kScriptingObjectHeaderSize) = this;
    return created;
}

ScriptingObject* ScriptingGCHandleGetTarget(int64_t handle)
{
    return handle != -1 ? mono_gchandle_get_target(uint32_t(handle)) : nullptr;
}

// Strong records answer from the cached pointer without calling the runtime. Weak records ask the
// handle, which gives null once the target has been collected.
ScriptingObject* ScriptingGCHandleGetObject(const ScriptingGCHandle& record)
{
    if (record.kind == kScriptingGCHandleStrong)
        return static_cast<MonoObject*>(record.object);
    return ScriptingGCHandleGetTarget(record.handle);
}

// --- Garbage collection -----------------------------------------------------

void ScriptingGCCollect(int generation) { mono_gc_collect(generation); }
// The Boehm collector has one generation.
int ScriptingGCMaxGeneration() { return 0; }

// Counted: collection runs again once every disable has its enable.
extern "C" void GC_disable(void);
extern "C" void GC_enable(void);

// State of one liveness pass. `visited` stops duplicates and cycles, `pending` is the stack of
// objects still to scan, `batch` holds filter matches not yet reported, and `staticsVisited` stops
// a class's statics from being scanned twice.
struct ScriptingLivenessState
{
    MonoClass* filter;
    int maxObjectCount;
    ScriptingLivenessReportCallback report;
    void* userData;
    ScriptingLivenessWorldCallback worldStarted;
    std::unordered_set<MonoObject*> visited;
    std::vector<MonoObject*> pending;
    std::vector<MonoObject*> batch;
    std::unordered_set<MonoClass*> staticsVisited;
};

namespace
{
// Matches are reported in groups of at most 256, or maxObjectCount if that is smaller.
enum { kLivenessBatchSize = 256 };

// True for class, object, array and reference-type generic-instance fields such as List<int>.
// Generic value types such as a KeyValuePair are handled by TypeIsStruct instead. String-typed
// fields are not followed.
bool TypeHoldsReference(MonoType* type)
{
    switch (mono_type_get_type(type))
    {
        case kScriptingTypeClass:
        case kScriptingTypeObject:
        case kScriptingTypeSZArray:
        case kScriptingTypeArray:
            return true;
        case kScriptingTypeGenericInstance:
            return !mono_class_is_valuetype(mono_class_from_mono_type(type));
        default:
            return false;
    }
}

// Enums are excluded because they hold only an integer. Generic value-type instances count as
// structs.
bool TypeIsStruct(MonoType* type)
{
    const int code = mono_type_get_type(type);
    if (code == kScriptingTypeValueType)
        return !mono_class_is_enum(mono_class_from_mono_type(type));
    return code == kScriptingTypeGenericInstance && mono_class_is_valuetype(mono_class_from_mono_type(type));
}

// Only the first visit does anything. Each new object goes onto the pending stack, and if its
// class is the filter or derives from it (interfaces not counted), it is batched. For example,
// with maxObjectCount 10, matches are reported 10 at a time. A null filter means nothing is ever
// reported.
void LivenessPush(ScriptingLivenessState& state, MonoObject* object)
{
    if (object == nullptr || !state.visited.insert(object).second)
        return;
    state.pending.push_back(object);
    if (state.filter != nullptr && mono_class_is_subclass_of(mono_object_get_class(object), state.filter, false))
    {
        state.batch.push_back(object);
        if (int(state.batch.size()) >= kLivenessBatchSize || int(state.batch.size()) >= state.maxObjectCount)
        {
            state.report(state.batch.data(), int(state.batch.size()), state.userData);
            state.batch.clear();
        }
    }
}

// The reference fields of a value of `klass` stored at `data`: fields of an
// object sit at their offsets, those of an unboxed struct 16 bytes earlier.
void LivenessScanFields(ScriptingLivenessState& state, MonoClass* klass, const char* data, bool unboxed)
{
    // Field offsets include the object header, but unboxed struct data has none. The bias
    // subtracts the header so the offsets line up.
    const int32_t bias = unboxed ? kScriptingObjectHeaderSize : 0;
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(current, &iterator))
        {
            if ((mono_field_get_flags(field) & kScriptingFieldAttributeStatic) != 0)
                continue;
            MonoType* type = mono_field_get_type(field);
            const char* address = data + int32_t(mono_field_get_offset(field)) - bias;
            if (TypeHoldsReference(type))
                LivenessPush(state, *reinterpret_cast<MonoObject* const*>(address));
            else if (TypeIsStruct(type))
                LivenessScanFields(state, mono_class_from_mono_type(type), address, true);
        }
        // For unboxed struct data, only the struct's own fields are scanned and its parents are
        // not walked.
        if (unboxed)
            break;
    }
}

// Arrays of references push each element. Arrays of non-enum structs scan every element's fields
// in place. Primitive and enum arrays are skipped, because their type codes fall below the
// value-type code or they fail the enum test. Strings hold no references and are skipped.
void LivenessScanObject(ScriptingLivenessState& state, MonoObject* object)
{
    MonoClass* klass = mono_object_get_class(object);
    if (mono_class_get_rank(klass) > 0)
    {
        MonoClass* element = mono_class_get_element_class(klass);
        MonoArray* array = reinterpret_cast<MonoArray*>(object);
        const uint32_t length = uint32_t(mono_array_length(array));
        if (!mono_class_is_valuetype(element))
        {
            for (uint32_t i = 0; i < length; ++i)
                LivenessPush(state, ScriptingArrayGetObjectElement(array, i));
        }
        else if (!mono_class_is_enum(element) && mono_type_get_type(mono_class_get_type(element)) >= kScriptingTypeValueType)
        {
            const int32_t size = mono_class_value_size(element, nullptr);
            for (uint32_t i = 0; i < length; ++i)
                LivenessScanFields(state, element, static_cast<const char*>(ScriptingArrayElementPtr(array, i, size)), true);
        }
        return;
    }
    if (klass == mono_get_string_class())
        return;
    LivenessScanFields(state, klass, reinterpret_cast<const char*>(object), false);
}

// Pops from the back, so the walk is depth first. It runs until the stack is empty, so every
// object reachable from what was pushed is scanned exactly once.
void LivenessDrain(ScriptingLivenessState& state)
{
    while (!state.pending.empty())
    {
        MonoObject* object = state.pending.back();
        state.pending.pop_back();
        LivenessScanObject(state, object);
    }
}

// Pushes the reference-typed static fields of klass and then recurses into its nested types.
// Constants are skipped because they have no storage. The vtable is fetched only when a reference
// static actually exists. If it cannot be obtained, the remaining statics and the nested types of
// klass are skipped.
void LivenessScanStatics(ScriptingLivenessState& state, MonoClass* klass)
{
    if (!state.staticsVisited.insert(klass).second)
        return;
    MonoVTable* vtable = nullptr;
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        const uint32_t flags = mono_field_get_flags(field);
        if ((flags & kScriptingFieldAttributeStatic) == 0 || (flags & kScriptingFieldAttributeLiteral) != 0)
            continue;
        MonoType* type = mono_field_get_type(field);
        if (!TypeHoldsReference(type))
            continue;
        if (vtable == nullptr)
            vtable = mono_class_vtable(mono_domain_get(), klass);
        if (vtable == nullptr)
            return;
        MonoObject* value = nullptr;
        mono_field_static_get_value(vtable, field, &value);
        LivenessPush(state, value);
    }
    void* nestedIterator = nullptr;
    while (MonoClass* nested = mono_class_get_nested_types(klass, &nestedIterator))
        LivenessScanStatics(state, nested);
}

// Metadata rows are 1-based, so table row r has the token TYPE_DEF | (r + 1). Generic type
// definitions are skipped. Nested types are also reached through their declaring class, and
// staticsVisited stops them being scanned twice.
void LivenessScanImageStatics(ScriptingLivenessState& state, MonoImage* image)
{
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
    const int rows = table != nullptr ? mono_table_info_get_rows(table) : 0;
    // Row 0 is the module's <Module> type.
    for (int row = 1; row < rows; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | uint32_t(row + 1));
        if (klass == nullptr || ClassNameHasGenericArity(klass))
            continue;
        LivenessScanStatics(state, klass);
    }
}

// Callback for mono_assembly_foreach, with the userData being the walk state passed by
// ScriptingLivenessCalculationFromStatics.
void LivenessScanAssembly(MonoAssembly* assembly, void* userData)
{
    ScriptingLivenessState& state = *static_cast<ScriptingLivenessState*>(userData);
    MonoImage* image = mono_assembly_get_image(assembly);
    // The core library's statics hold caches, not game data.
    if (image != nullptr && image != mono_get_corlib())
        LivenessScanImageStatics(state, image);
}
}

// Every call must be matched by ScriptingLivenessCalculationEnd, which deletes the state and turns
// collection back on. The visited set is shared across every FromRoot and FromStatics call, so an
// object reached both ways is reported once.
ScriptingLivenessState* ScriptingLivenessCalculationBegin(ScriptingClass* filter, int maxObjectCount,
    ScriptingLivenessReportCallback report, void* userData,
    ScriptingLivenessWorldCallback worldStopped, ScriptingLivenessWorldCallback worldStarted)
{
    ScriptingLivenessState* state = new ScriptingLivenessState();
    state->filter = filter;
    // A zero or negative limit becomes 1, so every match is reported on its own.
    state->maxObjectCount = maxObjectCount > 0 ? maxObjectCount : 1;
    state->report = report;
    state->userData = userData;
    state->worldStarted = worldStarted;
    // The walk's lists live in memory the collector does not scan, while
    // script threads go on running: collection is held off until the end,
    // so that nothing the lists hold is freed under the walk. The Boehm
    // build exports no stop-the-world, so the callbacks only frame the pass.
    GC_disable();
    if (worldStopped != nullptr)
        worldStopped();
    return state;
}

// Pushes the root and drains everything reachable from it. A root that was already visited does
// nothing.
void ScriptingLivenessCalculationFromRoot(ScriptingObject* root, ScriptingLivenessState* state)
{
    LivenessPush(*state, root);
    LivenessDrain(*state);
}

void ScriptingLivenessCalculationFromStatics(ScriptingLivenessState* state)
{
    mono_assembly_foreach(reinterpret_cast<MonoFunc>(&LivenessScanAssembly), state);
    LivenessDrain(*state);
}

// Reports what is left in the batch, calls the world-started callback and frees the state.
// Collection is re-enabled last, after the lists are gone. The state pointer is invalid after this
// call.
void ScriptingLivenessCalculationEnd(ScriptingLivenessState* state)
{
    if (!state->batch.empty())
        state->report(state->batch.data(), int(state->batch.size()), state->userData);
    if (state->worldStarted != nullptr)
        state->worldStarted();
    delete state;
    GC_enable();
}

// --- Threads ----------------------------------------------------------------

// The collector's own thread table (Debian's Boehm build exports it; the
// allocation lock guards it).
extern "C" void* GC_lookup_thread(pthread_t id);
extern "C" void GC_delete_thread(pthread_t id);
extern "C" void* GC_call_with_alloc_lock(void* (*function)(void*), void* data);
// The runtime's record of the calling thread; null for a thread it never
// registered (one detached from the domain keeps its record).
extern "C" void* mono_thread_info_current_unchecked(void);

namespace
{
// The runtime joins its ended script threads with a plain join, so the
// collector keeps their records, thread-local free lists already given
// back. A new thread that gets an ended one's id (the C library reuses
// stacks, and the id lives at the stack's top) would be taken for it when it
// attaches: its registration succeeds without thread-local allocation state,
// and its first allocation crashes. A thread the runtime never registered
// has no collector record of its own, so every record under its id is a
// stale one (an id can have served several ended threads).
void* DropStaleCollectorRecordsLocked(void*)
{
    // Loops because one id can carry several stale records, and deletes them until the lookup
    // finds none.
    const pthread_t self = pthread_self();
    while (GC_lookup_thread(self) != nullptr)
        GC_delete_thread(self);
    return nullptr;
}
}

ScriptingThread* ScriptingThreadCurrent()
{
    // Asked on a thread the runtime does not know, Mono would attach it.
    return mono_domain_get() != nullptr ? mono_thread_current() : nullptr;
}

bool ScriptingThreadIsAttached()
{
    // mono_thread_current would attach; the domain of a detached thread is null.
    return mono_domain_get() != nullptr;
}

// Only a thread the runtime has no record of clears stale collector records, and it does so under
// the collector's allocation lock before attaching. A thread detached earlier keeps its runtime
// record, so its collector record is left alone.
ScriptingThread* ScriptingThreadAttach(ScriptingDomain* domain)
{
    if (mono_thread_info_current_unchecked() == nullptr)
        GC_call_with_alloc_lock(&DropStaleCollectorRecordsLocked, nullptr);
    return mono_thread_attach(domain);
}

void ScriptingThreadDetach(ScriptingThread* thread) { mono_thread_detach(thread); }

// The main thread and threads that are already attached are left untouched. Without a root domain
// nothing happens. Nothing here detaches the thread again.
void ScriptingAttachThreadScope::Attach()
{
    if (CurrentThread::IsMainThread() || ScriptingThreadIsAttached())
        return;
    MonoDomain* domain = mono_get_root_domain();
    if (domain != nullptr)
        ScriptingThreadAttach(domain);
}
