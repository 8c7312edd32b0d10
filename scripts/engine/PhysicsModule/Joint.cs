using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // Ties its game object's body to another body, or to the world.
    public class Joint : Component
    {
        // A body on the joint's own game object is refused with an error log.
        public extern Rigidbody connectedBody
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public Vector3 anchor
        {
            set { INTERNAL_set_anchor(ref value); }
        }

        public extern float breakForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float breakTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool enableCollision
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool enablePreprocessing
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchor(ref Vector3 value);
    }

    // Negative values are clamped to 0 by the engine.
    public sealed class SpringJoint : Joint
    {
        public extern float spring
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float damper
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float maxDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
