using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // A shape of the physics scene on a game object.
    public class Collider : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern Rigidbody attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool isTrigger
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern PhysicMaterial sharedMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public Bounds bounds
        {
            get
            {
                Bounds value = new Bounds();
                INTERNAL_get_bounds(out value);
                return value;
            }
        }

        // The ray against this collider alone.
        public bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance)
        {
            return INTERNAL_CALL_Internal_Raycast(this, ref ray, out hitInfo, maxDistance);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Raycast(Collider collider, ref Ray ray, out RaycastHit hitInfo, float maxDistance);
    }

    // The primitive colliders the engine creates script objects for; their
    // settings have no script face.
    public sealed class BoxCollider : Collider
    {
    }

    public sealed class SphereCollider : Collider
    {
    }

    public sealed class MeshCollider : Collider
    {
    }

    public sealed class CapsuleCollider : Collider
    {
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
