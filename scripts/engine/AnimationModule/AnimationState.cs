using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // A script handle on one state of an Animation; the engine makes one per
    // state and reuses it. Gone with its state: then every call raises.
    public sealed class AnimationState : TrackedReference
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float weight
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float normalizedTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float normalizedSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern AnimationClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern AnimationBlendMode blendMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
