using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // A capsule moved by scripts, sliding along what it meets.
    public sealed class CharacterController : Collider
    {
        // The collision flags of the move: 1 sides, 2 above, 4 below.
        public int Move(Vector3 motion)
        {
            return INTERNAL_CALL_Move(this, ref motion);
        }

        public extern bool isGrounded
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public Vector3 velocity
        {
            get
            {
                Vector3 value = new Vector3();
                INTERNAL_get_velocity(out value);
                return value;
            }
        }

        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Move(CharacterController self, ref Vector3 motion);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);
    }
}
