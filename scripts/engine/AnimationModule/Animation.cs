using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // How a state starts: beside the states of its layer, or of all layers.
    public enum PlayMode
    {
        StopSameLayer = 0,
        StopAll = 4,
    }

    public enum QueueMode
    {
        CompleteOthers = 0,
        PlayNow = 2,
    }

    public enum AnimationBlendMode
    {
        Blend = 0,
        Additive = 1,
    }

    // How a state continues past the end of its clip.
    public enum WrapMode
    {
        Default = 0,
        Once = 1,
        Clamp = 1,
        Loop = 2,
        PingPong = 4,
        ClampForever = 8,
    }

    // The legacy animation component: plays named states made from its clips.
    public sealed class Animation : Behaviour, IEnumerable
    {
        public extern AnimationClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool playAutomatically
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public AnimationState this[string name]
        {
            get { return GetState(name); }
        }

        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        public void Stop(string name)
        {
            Internal_StopByName(name);
        }

        public void Sample()
        {
            INTERNAL_CALL_Sample(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsPlaying(string name);

        public bool Play()
        {
            return PlayDefaultAnimation(PlayMode.StopSameLayer);
        }

        public bool Play(PlayMode mode)
        {
            return PlayDefaultAnimation(mode);
        }

        public bool Play(string animation)
        {
            return Play(animation, PlayMode.StopSameLayer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Play(string animation, PlayMode mode);

        public void Blend(string animation)
        {
            Blend(animation, 1.0f, 0.3f);
        }

        public void Blend(string animation, float targetWeight)
        {
            Blend(animation, targetWeight, 0.3f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Blend(string animation, float targetWeight, float fadeLength);

        public void AddClip(AnimationClip clip, string newName)
        {
            AddClip(clip, newName, int.MinValue, int.MaxValue, false);
        }

        public void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame)
        {
            AddClip(clip, newName, firstFrame, lastFrame, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame, bool addLoopFrame);

        public AnimationClip GetClip(string name)
        {
            AnimationState state = GetState(name);
            return state ? state.clip : null;
        }

        public IEnumerator GetEnumerator()
        {
            return new StateEnumerator(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool PlayDefaultAnimation(PlayMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern AnimationState GetState(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern AnimationState GetStateAtIndex(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetStateCount();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Stop(Animation self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_StopByName(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Sample(Animation self);

        sealed class StateEnumerator : IEnumerator
        {
            Animation m_Outer;
            int m_CurrentIndex = -1;

            internal StateEnumerator(Animation outer)
            {
                m_Outer = outer;
            }

            public object Current
            {
                get { return m_Outer.GetStateAtIndex(m_CurrentIndex); }
            }

            public bool MoveNext()
            {
                int count = m_Outer.GetStateCount();
                m_CurrentIndex++;
                return m_CurrentIndex < count;
            }

            public void Reset()
            {
                m_CurrentIndex = -1;
            }
        }
    }
}
