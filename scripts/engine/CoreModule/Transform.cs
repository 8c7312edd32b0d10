using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // A game object's place in the scene hierarchy. The values and the tree
    // live in the engine; value types cross by address.
    public class Transform : Component
    {
        protected Transform()
        {
        }

        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(out value); return value; }
            set { INTERNAL_set_localPosition(ref value); }
        }

        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }

        public Quaternion localRotation
        {
            get { Quaternion value; INTERNAL_get_localRotation(out value); return value; }
            set { INTERNAL_set_localRotation(ref value); }
        }

        public Vector3 localScale
        {
            get { Vector3 value; INTERNAL_get_localScale(out value); return value; }
            set { INTERNAL_set_localScale(ref value); }
        }

        public Vector3 lossyScale
        {
            get { Vector3 value; INTERNAL_get_lossyScale(out value); return value; }
        }

        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; }
        }

        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; }
        }

        public Transform parent
        {
            get { return parentInternal; }
            set { parentInternal = value; }
        }

        internal extern Transform parentInternal
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public void SetParent(Transform parent)
        {
            SetParent(parent, true);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetParent(Transform parent, bool worldPositionStays);

        public extern Transform root
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int childCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Raises MiruxException "Transform child out of bounds" for an index
        // outside 0 .. childCount - 1.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform GetChild(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DetachChildren();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsFirstSibling();

        // A child by name or "/"-separated path (".." steps up), inactive
        // children included; null when none matches.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform Find(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsChildOf(Transform parent);

        public Vector3 TransformPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_TransformPoint(this, ref position, out value);
            return value;
        }

        public Vector3 InverseTransformPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_InverseTransformPoint(this, ref position, out value);
            return value;
        }

        public Vector3 TransformDirection(Vector3 direction)
        {
            Vector3 value;
            INTERNAL_CALL_TransformDirection(this, ref direction, out value);
            return value;
        }

        public Vector3 InverseTransformDirection(Vector3 direction)
        {
            Vector3 value;
            INTERNAL_CALL_InverseTransformDirection(this, ref direction, out value);
            return value;
        }

        public Vector3 TransformVector(Vector3 vector)
        {
            Vector3 value;
            INTERNAL_CALL_TransformVector(this, ref vector, out value);
            return value;
        }

        public void LookAt(Vector3 worldPosition, Vector3 worldUp)
        {
            INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp);
        }

        public void LookAt(Vector3 worldPosition)
        {
            Vector3 up = new Vector3(0f, 1f, 0f);
            INTERNAL_CALL_LookAt(this, ref worldPosition, ref up);
        }

        public void LookAt(Transform target)
        {
            LookAt(target, new Vector3(0f, 1f, 0f));
        }

        // A null or destroyed target changes nothing.
        public void LookAt(Transform target, Vector3 worldUp)
        {
            if (target)
            {
                Vector3 targetPosition = target.position;
                INTERNAL_CALL_LookAt(this, ref targetPosition, ref worldUp);
            }
        }

        // Angle in radians about a world axis through the position.
        internal void RotateAroundInternal(Vector3 axis, float angle)
        {
            INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localPosition(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localPosition(ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rotation(out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rotation(ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localRotation(out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localRotation(ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localScale(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localScale(ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_lossyScale(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 position, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 position, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 direction, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 direction, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformVector(Transform self, ref Vector3 vector, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
    }
}
