using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // The minimum corner, then the size. A negative width or height makes an
    // inverted rectangle; the maximum edges are computed on each read.
    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
    {
        float m_XMin;
        float m_YMin;
        float m_Width;
        float m_Height;

        public Rect(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public Rect(Rect source)
        {
            m_XMin = source.m_XMin;
            m_YMin = source.m_YMin;
            m_Width = source.m_Width;
            m_Height = source.m_Height;
        }

        public static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax)
        {
            return new Rect(xmin, ymin, xmax - xmin, ymax - ymin);
        }

        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }

        public Vector2 position { get { return new Vector2(m_XMin, m_YMin); } }
        public Vector2 center { get { return new Vector2(m_XMin + m_Width * 0.5f, m_YMin + m_Height * 0.5f); } }
        public Vector2 min { get { return new Vector2(m_XMin, m_YMin); } }
        public Vector2 max { get { return new Vector2(m_Width + m_XMin, m_Height + m_YMin); } }
        public Vector2 size { get { return new Vector2(m_Width, m_Height); } }

        // Setting a minimum keeps the maximum where it was.
        public float xMin
        {
            get { return m_XMin; }
            set
            {
                float oldXMax = m_Width + m_XMin;
                m_XMin = value;
                m_Width = oldXMax - m_XMin;
            }
        }

        public float yMin
        {
            get { return m_YMin; }
            set
            {
                float oldYMax = m_Height + m_YMin;
                m_YMin = value;
                m_Height = oldYMax - m_YMin;
            }
        }

        public float xMax { get { return m_Width + m_XMin; } set { m_Width = value - m_XMin; } }
        public float yMax { get { return m_Height + m_YMin; } set { m_Height = value - m_YMin; } }

        // Minimum edges inside, maximum edges outside; NaN is never inside.
        public bool Contains(Vector2 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }

        public bool Contains(Vector3 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }

        // Touching edges do not overlap.
        public bool Overlaps(Rect other)
        {
            return other.xMax > xMin && other.xMin < xMax && other.yMax > yMin && other.yMin < yMax;
        }

        // With allowInverse, inverted rectangles are turned the right way first.
        public bool Overlaps(Rect other, bool allowInverse)
        {
            Rect self = this;
            if (allowInverse)
            {
                self = OrderMinMax(self);
                other = OrderMinMax(other);
            }
            return self.Overlaps(other);
        }

        static Rect OrderMinMax(Rect rect)
        {
            if (rect.xMin > rect.xMax)
            {
                float oldXMin = rect.xMin;
                rect.xMin = rect.xMax;
                rect.xMax = oldXMin;
            }
            if (rect.yMin > rect.yMax)
            {
                float oldYMin = rect.yMin;
                rect.yMin = rect.yMax;
                rect.yMax = oldYMin;
            }
            return rect;
        }

        // Exact: NaN is never equal.
        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return lhs.x == rhs.x && lhs.y == rhs.y && lhs.width == rhs.width && lhs.height == rhs.height;
        }

        public static bool operator !=(Rect lhs, Rect rhs)
        {
            return !(lhs == rhs);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (width.GetHashCode() << 2) ^ (y.GetHashCode() >> 2) ^ (height.GetHashCode() >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect r = (Rect)other;
            return x.Equals(r.x) && y.Equals(r.y) && width.Equals(r.width) && height.Equals(r.height);
        }

        public override string ToString()
        {
            return FormatHelper.Format(FormatHelper.kRectFormat, new object[] { x, y, width, height });
        }
    }
}
