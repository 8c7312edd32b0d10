#include "Runtime/GfxDevice/DynamicVBO.h"

#include <atomic>

namespace
{
std::atomic<uint32_t> s_MainThreadFrame(0);
}

uint32_t DynamicVBO::IncrementFrame()
{
    return s_MainThreadFrame.fetch_add(1, std::memory_order_relaxed);
}
