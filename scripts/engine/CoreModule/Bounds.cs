using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // An axis-aligned box: its centre and its extents (half its size).
    [StructLayout(LayoutKind.Sequential)]
    public struct Bounds
    {
        Vector3 m_Center;
        Vector3 m_Extents;

        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = size * 0.5f;
        }

        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public Vector3 extents { get { return m_Extents; } set { m_Extents = value; } }
        public Vector3 size { get { return m_Extents * 2f; } set { m_Extents = value * 0.5f; } }
        public Vector3 min { get { return m_Center - m_Extents; } }
        public Vector3 max { get { return m_Center + m_Extents; } }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            m_Extents = (max - min) * 0.5f;
            m_Center = min + m_Extents;
        }

        public void Encapsulate(Vector3 point)
        {
            SetMinMax(Vector3.Min(min, point), Vector3.Max(max, point));
        }

        // Touching boxes intersect; NaN never does.
        public bool Intersects(Bounds other)
        {
            Vector3 selfMin = min, selfMax = max, otherMin = other.min, otherMax = other.max;
            return selfMin.x <= otherMax.x && selfMax.x >= otherMin.x && selfMin.y <= otherMax.y && selfMax.y >= otherMin.y
                && selfMin.z <= otherMax.z && selfMax.z >= otherMin.z;
        }

        public static bool operator ==(Bounds lhs, Bounds rhs)
        {
            return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents;
        }

        public static bool operator !=(Bounds lhs, Bounds rhs)
        {
            return !(lhs == rhs);
        }

        public override int GetHashCode()
        {
            return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2);
        }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds b = (Bounds)other;
            return m_Center.Equals(b.m_Center) && m_Extents.Equals(b.m_Extents);
        }

        public override string ToString()
        {
            return FormatHelper.Format(FormatHelper.kBoundsFormat, new object[] { m_Center, m_Extents });
        }
    }
}
