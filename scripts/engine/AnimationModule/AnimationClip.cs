using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // What animators and animation components play.
    public class Motion : Object
    {
        protected Motion()
        {
        }

        public extern bool isLooping
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // Curves of transforms and properties, events, sample rate and wrap mode.
    public sealed class AnimationClip : Motion
    {
        public AnimationClip()
        {
            Internal_CreateAnimationClip(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(GameObject go, float time);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAnimationClip(AnimationClip self);

        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float frameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool legacy
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool empty
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool hasRootMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
