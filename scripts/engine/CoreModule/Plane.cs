using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // The points p with dot(normal, p) + distance = 0; the normal is stored
    // normalised.
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;

        public Plane(Vector3 inNormal, Vector3 inPoint)
        {
            m_Normal = Vector3.Normalize(inNormal);
            m_Distance = -Vector3.Dot(m_Normal, inPoint);
        }

        public Plane(Vector3 inNormal, float d)
        {
            m_Normal = Vector3.Normalize(inNormal);
            m_Distance = d;
        }

        public Vector3 normal { get { return m_Normal; } }

        // Positive on the side the normal points to.
        public float GetDistanceToPoint(Vector3 point)
        {
            return Vector3.Dot(m_Normal, point) + m_Distance;
        }

        // enter is the distance along the ray, also when the hit lies behind
        // its origin (negative, and false); 0 for a ray parallel to the plane.
        public bool Raycast(Ray ray, out float enter)
        {
            float vdot = Vector3.Dot(ray.direction, m_Normal);
            float ndot = -Vector3.Dot(ray.origin, m_Normal) - m_Distance;
            if (Mathf.Approximately(vdot, 0f))
            {
                enter = 0f;
                return false;
            }
            enter = ndot / vdot;
            return enter > 0f;
        }

        public override string ToString()
        {
            return FormatHelper.Format(FormatHelper.kPlaneFormat, new object[] { m_Normal.x, m_Normal.y, m_Normal.z, m_Distance });
        }
    }
}
