using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // How a force is applied; the numbers are the physics layer's.
    public enum ForceMode
    {
        Force = 0,
        Impulse = 1,
        VelocityChange = 2,
        Acceleration = 5,
    }

    public enum RigidbodyInterpolation
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    }

    // A body the physics simulation moves. Nothing is cached here: every
    // value is the engine's at the time it is read.
    public sealed class Rigidbody : Component
    {
        public Vector3 velocity
        {
            get
            {
                Vector3 value = new Vector3();
                INTERNAL_get_velocity(out value);
                return value;
            }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector3 angularVelocity
        {
            get
            {
                Vector3 value = new Vector3();
                INTERNAL_get_angularVelocity(out value);
                return value;
            }
            set { INTERNAL_set_angularVelocity(ref value); }
        }

        public extern float drag
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float angularDrag
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool useGravity
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool isKinematic
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public Vector3 centerOfMass
        {
            get
            {
                Vector3 value = new Vector3();
                INTERNAL_get_centerOfMass(out value);
                return value;
            }
        }

        public Vector3 worldCenterOfMass
        {
            get
            {
                Vector3 value = new Vector3();
                INTERNAL_get_worldCenterOfMass(out value);
                return value;
            }
        }

        public extern RigidbodyInterpolation interpolation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float maxAngularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public void AddForce(Vector3 force)
        {
            INTERNAL_CALL_AddForce(this, ref force, ForceMode.Force);
        }

        public void AddForce(Vector3 force, ForceMode mode)
        {
            INTERNAL_CALL_AddForce(this, ref force, mode);
        }

        public void AddTorque(Vector3 torque)
        {
            INTERNAL_CALL_AddTorque(this, ref torque, ForceMode.Force);
        }

        public void AddTorque(Vector3 torque, ForceMode mode)
        {
            INTERNAL_CALL_AddTorque(this, ref torque, mode);
        }

        public void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode)
        {
            INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode);
        }

        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius)
        {
            INTERNAL_CALL_AddExplosionForce(this, explosionForce, ref explosionPosition, explosionRadius, 0.0f, ForceMode.Force);
        }

        public Vector3 GetPointVelocity(Vector3 worldPoint)
        {
            Vector3 value = new Vector3();
            INTERNAL_CALL_GetPointVelocity(this, ref worldPoint, out value);
            return value;
        }

        public void MovePosition(Vector3 position)
        {
            INTERNAL_CALL_MovePosition(this, ref position);
        }

        public void MoveRotation(Quaternion rot)
        {
            INTERNAL_CALL_MoveRotation(this, ref rot);
        }

        public void Sleep()
        {
            INTERNAL_CALL_Sleep(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularVelocity(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_angularVelocity(ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_centerOfMass(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldCenterOfMass(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddForce(Rigidbody self, ref Vector3 force, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddTorque(Rigidbody self, ref Vector3 torque, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody self, ref Vector3 force, ref Vector3 position, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddExplosionForce(Rigidbody self, float explosionForce, ref Vector3 explosionPosition, float explosionRadius,
            float upwardsModifier, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPointVelocity(Rigidbody self, ref Vector3 worldPoint, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MovePosition(Rigidbody self, ref Vector3 position);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MoveRotation(Rigidbody self, ref Quaternion rot);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Sleep(Rigidbody self);
    }
}
