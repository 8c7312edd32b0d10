// The LZMA SDK's allocator interface served by the engine allocator under the
// label File. A request the allocator cannot serve yields null (the SDK then
// fails with a memory error) instead of the out-of-memory report, because the
// dictionary size comes from the data being decoded.
#pragma once

#include <lzma/Types.h>

ISzAlloc* GetLzmaAllocator();
