using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // One contact of a collision; the engine builds arrays of these.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_ThisColliderInstanceID;
        internal int m_OtherColliderInstanceID;
        internal float m_Separation;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
    }

    // What a collision message's receiver sees of the other side. Made and
    // filled by the engine, field by field in this order.
    [StructLayout(LayoutKind.Sequential)]
    public class Collision
    {
        internal Vector3 m_Impulse;
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;

        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        public Rigidbody rigidbody { get { return m_Rigidbody; } }
        public Collider collider { get { return m_Collider; } }
        public ContactPoint[] contacts { get { return m_Contacts; } }

        // The body's when it is live, else the collider's (which must be).
        public Transform transform
        {
            get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; }
        }

        public GameObject gameObject
        {
            get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; }
        }
    }

    // One hit of a character controller's move. Made and filled by the
    // engine; the values after the point are read by no member.
    [StructLayout(LayoutKind.Sequential)]
    public class ControllerColliderHit
    {
        internal CharacterController m_Controller;
        internal Collider m_Collider;
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal Vector3 m_MoveDirection;
        internal float m_MoveLength;
        internal int m_Push;

        public Collider collider { get { return m_Collider; } }
        public Vector3 point { get { return m_Point; } }
    }
}
