using MiruxEngine.Playables;

namespace MiruxEngine.Animations
{
    // The animation playables as scripts hold them: a handle on a node of a
    // playable graph. The graph's own operations come with the graph.
    public struct AnimationClipPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationClipPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public struct AnimationLayerMixerPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationLayerMixerPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public struct AnimationMixerPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationMixerPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public struct AnimationOffsetPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationOffsetPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public struct AnimatorControllerPlayable
    {
        PlayableHandle m_Handle;

        internal AnimatorControllerPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public struct AnimationPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal AnimationPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }
        public PlayableOutputHandle GetHandle() { return m_Handle; }
    }
}
