/*
 * Keeps the installed script data range query in a file-local pointer and builds a type tree by
 * resetting it and running the object's transfer through a TypeTreeGenerator that knows the
 * object's memory range and, when the query answers true, the script data range.
 */
#include "Runtime/Serialize/GenerateTypeTree.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace
{
ScriptDataRangeQuery s_ScriptDataRangeQuery = nullptr;
}

void SetScriptDataRangeQuery(ScriptDataRangeQuery query)
{
    s_ScriptDataRangeQuery = query;
}

ScriptDataRangeQuery GetScriptDataRangeQuery()
{
    return s_ScriptDataRangeQuery;
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t options)
{
    tree.Reset(kMemTypeTree);
    TypeTreeGenerator generator(tree, options);

    const int32_t instanceSize = object.GetType()->GetSize();
    // A registry size of zero or less gives an empty object range.
    generator.SetObjectRange(&object, instanceSize > 0 ? static_cast<size_t>(instanceSize) : 0);

    const void* scriptData = nullptr;
    size_t scriptDataSize = 0;
    // With no query installed, only the object's own range is described.
    if (s_ScriptDataRangeQuery != nullptr && s_ScriptDataRangeQuery(object, &scriptData, &scriptDataSize))
        generator.SetScriptDataRange(scriptData, scriptDataSize);

    object.VirtualTransfer(generator);
}
