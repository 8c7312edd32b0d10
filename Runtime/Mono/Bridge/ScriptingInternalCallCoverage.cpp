/*
 * Audits whether each method that script assemblies mark as an internal call has a registered
 * native function. AssemblyFilesIn lists a folder's ".dll" files by name.
 * FindUnregisteredInternalCalls opens each one as an image, and
 * FindUnregisteredInternalCallsInImage walks its method-definition table row by row, keeping the
 * rows whose implementation flags carry the internal-call bit. Each kept method becomes a name
 * string and a signature string, and it is reported only when neither string is registered.
 * ReportUnregisteredInternalCalls logs that per-image list as errors and returns its length.
 */
#include "Runtime/Mono/Bridge/ScriptingInternalCallCoverage.h"

#include <algorithm>
#include <dirent.h>
#include <string>

#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/row-indexes.h>
#include <mono/metadata/tokentype.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Not recursive, and a folder that cannot be opened gives an empty list. Only names longer than
// four characters that end in lowercase ".dll" count, so a bare ".dll" or "A.DLL" is skipped.
// Sorting makes the result independent of readdir order.
std::vector<std::string> AssemblyFilesIn(const char* folder)
{
    std::vector<std::string> files;
    DIR* directory = opendir(folder);
    if (directory == nullptr)
        return files;
    while (dirent* entry = readdir(directory))
    {
        const std::string name(entry->d_name);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
            files.push_back(name);
    }
    closedir(directory);
    std::sort(files.begin(), files.end());
    return files;
}
}

core::string ScriptingInternalCallName(ScriptingMethod* method)
{
    ScriptingClass* klass = ScriptingMethodGetClass(method);
    ScriptingClass* outermost = klass;
    // The namespace is read from the outermost declaring type, not from the method's own class, so
    // the climb has to finish first.
    while (ScriptingClassGetDeclaringType(outermost) != nullptr)
        outermost = ScriptingClassGetDeclaringType(outermost);
    core::string classPath(ScriptingClassGetName(klass));
    // Each enclosing class is prepended with "/", so the innermost class comes last, as in
    // "Unregistered/Nested".
    for (ScriptingClass* outer = ScriptingClassGetDeclaringType(klass); outer != nullptr; outer = ScriptingClassGetDeclaringType(outer))
        classPath = core::string(ScriptingClassGetName(outer)) + "/" + classPath;
    const char* namespaceName = ScriptingClassGetNamespace(outermost);
    core::string name(kMemString);
    // A null or empty namespace adds no leading dot, so a class outside any namespace yields
    // "Class::Method".
    if (namespaceName != nullptr && namespaceName[0] != '\0')
        name = core::string(namespaceName) + ".";
    return name + classPath + "::" + ScriptingMethodGetName(method);
}

core::string ScriptingInternalCallSignature(ScriptingMethod* method)
{
    core::string signature = ScriptingInternalCallName(method) + "(";
    // Only declared parameters are counted, so an instance method without parameters still gets
    // "()".
    const int count = ScriptingMethodGetArgumentCount(method);
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            signature += ",";
        // Mono's own type names: full names, nested classes joined with "/",
        // "&" after a by-reference type.
        char* typeName = ScriptingTypeGetName(ScriptingMethodGetNthArgumentType(method, i));
        signature += typeName != nullptr ? typeName : "?";
        // The type name is allocated for each parameter and released once it is appended.
        ScriptingFree(typeName);
    }
    return signature + ")";
}

std::vector<core::string> FindUnregisteredInternalCallsInImage(ScriptingImage* image)
{
    std::vector<core::string> missing;
    // A null image or a missing method table gives zero rows and an empty result.
    const MonoTableInfo* methods = image != nullptr ? mono_image_get_table_info(image, MONO_TABLE_METHOD) : nullptr;
    const int rows = methods != nullptr ? mono_table_info_get_rows(methods) : 0;
    for (int row = 0; row < rows; ++row)
    {
        const uint32_t implementationFlags = mono_metadata_decode_row_col(methods, row, MONO_METHOD_IMPLFLAGS);
        if ((implementationFlags & kScriptingMethodImplInternalCall) == 0)
            continue;
        // Table rows count from zero here, but method-definition tokens count from one, so row 0
        // becomes MONO_TOKEN_METHOD_DEF | 1.
        MonoMethod* method = mono_get_method(image, MONO_TOKEN_METHOD_DEF | uint32_t(row + 1), nullptr);
        if (method == nullptr)
            continue;
        const core::string signature = ScriptingInternalCallSignature(method);
        // Registration under either the full signature or the bare name counts, so one bare-name
        // registration covers every overload of that name. The name is built only when the
        // signature lookup fails.
        if (!ScriptingIsInternalCallRegistered(signature.c_str()) && !ScriptingIsInternalCallRegistered(ScriptingInternalCallName(method).c_str()))
            missing.push_back(signature);
    }
    return missing;
}

std::vector<core::string> FindUnregisteredInternalCalls(const char* folder)
{
    std::vector<core::string> missing;
    for (const std::string& file : AssemblyFilesIn(folder))
    {
        const core::string path = AppendPathName(folder, file.c_str());
        ScriptingImage* image = ScriptingOpenAssemblyImage(path.c_str());
        // An unloadable file becomes an entry instead of stopping the scan, so callers that treat
        // each entry as a failure see it too.
        if (image == nullptr)
        {
            missing.push_back(core::string(file.c_str()) + ": not a loadable assembly");
            continue;
        }
        for (const core::string& signature : FindUnregisteredInternalCallsInImage(image))
            missing.push_back(signature);
    }
    return missing;
}

int ReportUnregisteredInternalCalls(ScriptingImage* image)
{
    const std::vector<core::string> missing = FindUnregisteredInternalCallsInImage(image);
    for (const core::string& signature : missing)
        ErrorString(FormatString("Internal call %s has no native function; calling it raises MissingMethodException.", signature.c_str()).c_str());
    return int(missing.size());
}
