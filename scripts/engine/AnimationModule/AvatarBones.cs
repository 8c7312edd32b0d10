using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Which bone of a model stands for which bone of the human skeleton.
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanBone
    {
        string m_BoneName;
        string m_HumanName;

        public string boneName { get { return m_BoneName; } set { m_BoneName = value; } }
        public string humanName { get { return m_HumanName; } set { m_HumanName = value; } }
    }

    // A bone of a model's skeleton in its rest pose.
    [StructLayout(LayoutKind.Sequential)]
    public struct SkeletonBone
    {
        public string name;
        internal string parentName;
        public Vector3 position;
        public Quaternion rotation;
        public Vector3 scale;
    }
}
