/*
 * Implements the argument checks that playable bindings run before acting. Each validator tests a
 * handle in a fixed order: version 0, then a null node, then IsValid. It stops at the first
 * failure, raises a script exception and returns false. Because version is tested first, a default
 * handle reports "never created" even though its node is also null. The containment check raises
 * for a deleted graph or playable and otherwise compares owning graph pointers. The two permission
 * helpers only test a flag bit and do no validation of their own.
 */
#include "Modules/Director/PlayableHandleChecks.h"

#include "Modules/Director/Playable.h"
#include "Modules/Director/PlayableGraph.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"

namespace
{
const char* const kPlayableArgumentDeleted = "The playable passed as an argument is invalid. It may have been deleted.";
const char* const kGraphDeleted = "This PlayableGraph is invalid. It may have been deleted.";
}

bool PlayableGraphValidate(const PlayableGraphHandle& graph)
{
    if (graph.version == 0)
    {
        ScriptingRaiseInvalidOperationException("This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.");
        return false;
    }
    if (graph.node == nullptr)
    {
        ScriptingRaiseNullReferenceException("This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that they are valid before calling methods on them.");
        return false;
    }
    if (!graph.IsValid())
    {
        // The shared text goes through a "%s" format, so it is never read as a format string.
        ScriptingRaiseInvalidOperationException("%s", kGraphDeleted);
        return false;
    }
    return true;
}

bool PlayableOutputValidate(const PlayableOutputHandle& output)
{
    if (output.version == 0)
    {
        ScriptingRaiseInvalidOperationException("This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput method.");
        return false;
    }
    if (output.node == nullptr)
    {
        ScriptingRaiseNullReferenceException("This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that they are valid before calling methods on them.");
        return false;
    }
    if (!output.IsValid())
    {
        ScriptingRaiseInvalidOperationException("This PlayableOutput is invalid. It may have been deleted.");
        return false;
    }
    return true;
}

bool PlayableHandleValidateArgument(const PlayableHandle& playable, bool nullAllowed)
{
    if (playable.version == 0)
    {
        ScriptingRaiseArgumentException("The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method");
        return false;
    }
    if (playable.node == nullptr)
    {
        // With nullAllowed, a handle that has a version but no node passes. The caller must then
        // deal with a null target itself.
        if (nullAllowed)
            return true;
        ScriptingRaiseArgumentNullException("The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.");
        return false;
    }
    if (!playable.IsValid())
    {
        // A deleted playable is an invalid operation rather than an argument exception, matching
        // the text the scripting tests expect.
        ScriptingRaiseInvalidOperationException("%s", kPlayableArgumentDeleted);
        return false;
    }
    return true;
}

bool PlayableGraphContainsPlayable(const PlayableGraphHandle& graph, const PlayableHandle& playable)
{
    if (!graph.IsValid())
    {
        ScriptingRaiseInvalidOperationException("%s", kGraphDeleted);
        return false;
    }
    if (!playable.IsValid())
    {
        ScriptingRaiseInvalidOperationException("%s", kPlayableArgumentDeleted);
        return false;
    }
    // True only when the playable's graph pointer is this graph's target. A playable from another
    // graph just gives false, with no exception.
    return playable.GetTarget()->GetGraph() == graph.GetTarget();
}

bool PlayableCanChangeInputs(const PlayableHandle& playable)
{
    // The action is allowed while the fixed-inputs bit is clear. The weights check below works the
    // same way with its own bit.
    return (playable.GetTarget()->GetPermissions() & kPlayableInputsFixed) == 0;
}

bool PlayableCanSetWeights(const PlayableHandle& playable)
{
    return (playable.GetTarget()->GetPermissions() & kPlayableWeightsFixed) == 0;
}
