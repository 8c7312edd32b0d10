namespace MiruxEngine
{
    // A run of indices: its first and its count.
    public struct RangeInt
    {
        public int start;
        public int length;

        public RangeInt(int start, int length)
        {
            this.start = start;
            this.length = length;
        }

        public int end { get { return start + length; } }
    }
}
