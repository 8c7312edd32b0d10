/*
 * Turns a result code into a readable sentence by using the code as an index into a table of
 * texts. Codes the table gives no meaning share one placeholder text, and any value outside the
 * table's range gets a fixed fallback instead.
 */
#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
namespace
{
// One shared pointer for every code without its own text, so the table's positions stay aligned
// with the code numbers.
const char* const kUnused = "Unused result code.";

// Sized kResultLastCode + 1 so every code from 0 through the last has a slot. The entry at index n
// is the text for code n, so an entry added or removed here shifts every later code's text.
const char* const kResultTexts[kResultLastCode + 1] = {
    "No errors.",
    "The sound system has not been initialised.",
    "The sound system is already initialised.",
    "A sound system thread could not be started.",
    "The call is not allowed in the object's current state.",
    "The units cannot be connected: the connection would form a loop or join a unit to itself.",
    "The unit is not connected there.",
    "The unit is already connected or playing.",
    "Too many channels for the output format.",
    kUnused,
    "No free voice: every virtual voice is in use.",
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    "Error reading the file, or the file holds bad data.",
    "The file could not be seeked.",
    kUnused,
    "End of file reached before the data asked for was read.",
    "File not found.",
    kUnused,
    "Unsupported or corrupt sound data.",
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    "Internal error: a handle or state the sound system expected is missing.",
    kUnused,
    "Value passed in was a NaN, Inf or denormalized float. ",
    "The object was released, or the handle is not valid.",
    "An invalid parameter was passed.",
    "The position is outside the sound.",
    "The speaker mode is not valid.",
    kUnused, kUnused, kUnused,
    "Not enough memory.",
    kUnused, kUnused, kUnused,
    "The call needs a voice in 3-D mode.",
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    "The sound is not ready yet.",
    kUnused, kUnused, kUnused,
    "The output devices could not be enumerated.",
    "The output does not support the requested format.",
    "The output device could not be initialised.",
    kUnused, kUnused, kUnused,
    "An effect callback failed.",
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    "The sound has no sub-sounds.",
    kUnused, kUnused, kUnused, kUnused,
    "The operation is not supported.",
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
};
}

const char* ResultString(int result)
{
    // Negative codes and codes past the table are refused before indexing, so ResultString(-1)
    // gives the fallback rather than reading before the array.
    if (result < 0 || result > kResultLastCode)
        return "Unknown error.";
    return kResultTexts[result];
}
}
