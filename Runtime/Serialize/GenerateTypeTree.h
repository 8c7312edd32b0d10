// Fills a type tree from a live object through its type-tree transfer slot.
//
// A script component's fields live in its script instance, outside the
// object's own memory; the scripting layer reports that range through an
// installable query (none is installed until the scripting layer exists, and
// then only script components are described by their own memory alone).
//
// Threading: the query is installed at start-up on the main thread; generation
// runs on any thread, one tree per call.
//
//   TypeTree tree;
//   GenerateTypeTree(*mesh, tree, kTypeTreeForLayoutComparison);
#pragma once

#include <cstddef>
#include <cstdint>

class Object;
class TypeTree;

// Answers true and the script instance data range when `object` is a script
// component whose script class is known; false for every other object.
typedef bool (*ScriptDataRangeQuery)(Object& object, const void** start, size_t* size);

void SetScriptDataRangeQuery(ScriptDataRangeQuery query);
ScriptDataRangeQuery GetScriptDataRangeQuery();

// Empties the tree (one node, label kMemTypeTree), then describes the object:
// byte offsets inside its instance size (from the type registry) and, for a
// script component, inside its script instance data.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t options);
