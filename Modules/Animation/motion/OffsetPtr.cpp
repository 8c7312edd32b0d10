/*
 * Keeps each thread's innermost transfer allocator in a thread-local that scopes install and
 * restore in nesting order, and logs array reads made without one.
 */
#include "Modules/Animation/motion/OffsetPtr.h"

#include "Runtime/Logging/LogAssert.h"

namespace motion
{
namespace memory
{
namespace
{
thread_local Allocator* t_TransferAllocator = nullptr;
}

TransferAllocatorScope::TransferAllocatorScope(Allocator& allocator) : m_Previous(t_TransferAllocator)
{
    t_TransferAllocator = &allocator;
}

TransferAllocatorScope::~TransferAllocatorScope()
{
    // Restores the enclosing scope's allocator, or none.
    t_TransferAllocator = m_Previous;
}

Allocator* GetTransferAllocator()
{
    return t_TransferAllocator;
}
}
}

void ReportMissingTransferAllocator()
{
    ErrorString("Constant data array read without a transfer allocator; the array stays empty.");
}
