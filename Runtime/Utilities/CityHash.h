// CityHash64 (version 1.1 of the published algorithm): a fast 64-bit hash of
// a byte string, not for cryptographic use. The results are fixed by the
// algorithm's published test vectors, so they may be stored and compared
// across runs and machines (the input is read little-endian).
//
//   uint64_t h = CityHash64(key, sizeof(key));
#pragma once

#include <cstddef>
#include <cstdint>

uint64_t CityHash64(const void* data, size_t length);
// The hash mixed with one or two seeds.
uint64_t CityHash64WithSeed(const void* data, size_t length, uint64_t seed);
uint64_t CityHash64WithSeeds(const void* data, size_t length, uint64_t seed0, uint64_t seed1);
