// Engine version numbers: major.minor.revision, a release letter and a patch
// number, as in "2017.2.0f3"; their parser, their ordering, and the running
// engine's own version.
//
// Threading: reentrant. The engine's own record is parsed during static
// initialisation (safe to read from any static constructor) and never changes.
//
//   MiruxVersion v;
//   ParseVersion(v, "5.0.0a1");
//   if (VersionLess(v, GetEngineVersion())) ...
#pragma once

#include <cstdint>

enum MiruxReleaseType
{
    kReleaseTypeAlpha = 0,          // "a"
    kReleaseTypeBeta = 1,           // "b"
    kReleaseTypeFinal = 2,          // "f", also when the letter is missing
    kReleaseTypePatch = 3,          // "p"
    kReleaseTypeExperimental = 4,   // "x", never followed by a patch number
};

struct MiruxVersion
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;
    int32_t releaseType = 0;
    int32_t patch = 0;
};

// Fills `version` from `text` left to right and returns it. On a malformed text
// it logs "Invalid version provided - ... or end of string expected, got ..."
// and stops: the fields read so far keep their values, the rest are 0. A digit
// run beyond 2147483647 reads as 2147483647. A null text reads as empty.
MiruxVersion& ParseVersion(MiruxVersion& version, const char* text);

// Compares major, minor, revision, release type and patch in that order.
bool VersionLess(const MiruxVersion& a, const MiruxVersion& b);

// "2017.2.0f3"
const char* GetMiruxVersion();
// The version with its build revision, "2017.2.0f3 (46dda1414e51)", as
// engine start prints it.
const char* GetEngineVersionString();
const MiruxVersion& GetEngineVersion();
