/*
 * Prints a Hash128 as 32 hex digits, two per byte, into a kMemString string.
 */
#include "Runtime/Utilities/Hash128.h"

#include "Runtime/Utilities/Format.h"

core::string Hash128ToString(const Hash128& hash)
{
    char text[2 * sizeof(hash.bytes)];
    BytesToHex(hash.bytes, sizeof(hash.bytes), text);
    return core::string(text, sizeof(text), kMemString);
}
