// Listing and rewriting the object references in script fields (kind 7): each
// reference's instance identifier is shown to the pass's functor and, when
// the pass writes back, replaced by its answer. Lists of this kind hold only
// references, the nested classes and arrays around them and the callbacks.
//
// Threading: the thread that runs the transfer.
#pragma once

struct SerializationCommandTable;

void BuildCommandTableRemapPPtr(SerializationCommandTable& table);
