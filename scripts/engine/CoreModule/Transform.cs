using System.Collections;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The frame a translation or rotation is given in.
    public enum Space
    {
        World = 0,
        Self = 1,
    }

    // A game object's place in the scene hierarchy. The values and the tree
    // live in the engine; value types cross by address.
    public class Transform : Component, IEnumerable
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

        public Vector3 eulerAngles
        {
            get { return rotation.eulerAngles; }
            set { rotation = Quaternion.Euler(value.x, value.y, value.z); }
        }

        public Vector3 localEulerAngles
        {
            get { return localRotation.eulerAngles; }
            set { localRotation = Quaternion.Euler(value.x, value.y, value.z); }
        }

        public Vector3 right
        {
            get { return rotation * new Vector3(1f, 0f, 0f); }
        }

        public Vector3 up
        {
            get { return rotation * new Vector3(0f, 1f, 0f); }
        }

        public Vector3 forward
        {
            get { return rotation * new Vector3(0f, 0f, 1f); }
        }

        // Interface elements are meant to be parented with SetParent, which
        // can keep their layout; the parent is set all the same.
        public Transform parent
        {
            get { return parentInternal; }
            set
            {
                if (GetType() == typeof(RectTransform))
                    Debug.LogWarning("Parent of RectTransform is being set with parent property. Consider using the SetParent method instead, with the worldPositionStays argument set to false. This will retain local orientation and scale rather than world orientation and scale, which can prevent common UI scaling issues.", this);
                parentInternal = value;
            }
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

        // Space.World adds the translation as it is; any other value moves
        // along the transform's own axes.
        public void Translate(Vector3 translation, Space relativeTo)
        {
            if (relativeTo == Space.World)
                position = position + translation;
            else
                position = position + TransformDirection(translation);
        }

        public void Translate(Vector3 translation)
        {
            Translate(translation, Space.Self);
        }

        public void Translate(float x, float y, float z, Space relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }

        public void Translate(float x, float y, float z)
        {
            Translate(new Vector3(x, y, z), Space.Self);
        }

        // Euler angles in degrees. Space.Self turns about the local axes; any
        // other value about the world axes.
        public void Rotate(Vector3 eulerAngles, Space relativeTo)
        {
            Quaternion euler = Quaternion.Euler(eulerAngles.x, eulerAngles.y, eulerAngles.z);
            if (relativeTo == Space.Self)
                localRotation = localRotation * euler;
            else
                rotation = rotation * (Quaternion.Inverse(rotation) * euler * rotation);
        }

        public void Rotate(Vector3 eulerAngles)
        {
            Rotate(eulerAngles, Space.Self);
        }

        public void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), relativeTo);
        }

        public void Rotate(float xAngle, float yAngle, float zAngle)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self);
        }

        // An angle in degrees about an axis given in the frame of relativeTo.
        public void Rotate(Vector3 axis, float angle, Space relativeTo)
        {
            if (relativeTo == Space.Self)
                RotateAroundInternal(transform.TransformDirection(axis), angle * 0.017453292f);
            else
                RotateAroundInternal(axis, angle * 0.017453292f);
        }

        public void Rotate(Vector3 axis, float angle)
        {
            Rotate(axis, angle, Space.Self);
        }

        // Turns the position about a world axis through a world point, and
        // the rotation with it.
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Vector3 worldPosition = position;
            Quaternion q = Quaternion.AngleAxis(angle, axis);
            position = point + q * (worldPosition - point);
            RotateAroundInternal(axis, angle * 0.017453292f);
        }

        // The children as they are at each step: the enumerator asks the
        // engine every time.
        public IEnumerator GetEnumerator()
        {
            return new TransformEnumerator(this);
        }

        sealed class TransformEnumerator : IEnumerator
        {
            Transform outer;
            int currentIndex = -1;

            internal TransformEnumerator(Transform outer)
            {
                this.outer = outer;
            }

            public object Current
            {
                get { return outer.GetChild(currentIndex); }
            }

            public bool MoveNext()
            {
                int childCount = outer.childCount;
                return ++currentIndex < childCount;
            }

            public void Reset()
            {
                currentIndex = -1;
            }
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
