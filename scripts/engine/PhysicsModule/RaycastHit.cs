using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // One hit of a ray or a sweep. The engine copies its own records into
    // arrays of this byte for byte, so the field order is fixed.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        uint m_FaceIndex;
        float m_Distance;
        Vector2 m_UV;
        Collider m_Collider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public Collider collider { get { return m_Collider; } }

        public Rigidbody rigidbody
        {
            get { return m_Collider != null ? m_Collider.attachedRigidbody : null; }
        }

        // The body's transform when there is a live body, else the collider's.
        public Transform transform
        {
            get
            {
                Rigidbody body = rigidbody;
                if (body != null)
                    return body.transform;
                if (m_Collider != null)
                    return m_Collider.transform;
                return null;
            }
        }
    }
}
