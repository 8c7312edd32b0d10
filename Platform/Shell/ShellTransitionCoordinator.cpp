/*
 * Runs each alongside block immediately and queues each completion block until Complete.
 */
#include "Platform/Shell/ShellTransitionCoordinator.h"

void ShellTransitionCoordinator::AnimateAlongsideTransition(const Block& alongside, const Block& completion)
{
    if (alongside)
        alongside();
    if (completion)
        m_Completions.push_back(completion);
}

void ShellTransitionCoordinator::Complete()
{
    std::vector<Block> completions;
    // Swapping first empties the queue, so a block added while these run waits for the next
    // Complete instead of running now.
    completions.swap(m_Completions);
    for (const Block& block : completions)
        block();
}
