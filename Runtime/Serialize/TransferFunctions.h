// Every serialization pass, for the .cpp files that define a class's
// Transfer template and its pass slots (MIRUX_IMPLEMENT_OBJECT_SERIALIZE).
#pragma once

#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
