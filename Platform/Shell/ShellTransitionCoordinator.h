// What a view controller is handed when its view is about to change size
// (a rotation): the transform from the old to the new interface, and the
// completion blocks to run once the change is done.
#pragma once

#include <functional>
#include <vector>

#include "Platform/Shell/AffineTransform.h"

class ShellTransitionCoordinator
{
public:
    typedef std::function<void()> Block;

    explicit ShellTransitionCoordinator(const AffineTransform& target) : m_TargetTransform(target) {}

    const AffineTransform& GetTargetTransform() const { return m_TargetTransform; }
    // The alongside animation runs at once (there is no animation here); the
    // completion runs in Complete. Either may be empty.
    void AnimateAlongsideTransition(const Block& alongside, const Block& completion);
    // Runs the completions once, in the order they were given.
    void Complete();

private:
    AffineTransform m_TargetTransform;
    std::vector<Block> m_Completions;
};
