using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // A position with a rotation, kept as given.
    [StructLayout(LayoutKind.Sequential)]
    public struct RigidPose
    {
        public Vector3 position;
        public Quaternion rotation;

        static readonly RigidPose s_Identity = new RigidPose(Vector3.zero, Quaternion.identity);

        public RigidPose(Vector3 position, Quaternion rotation)
        {
            this.position = position;
            this.rotation = rotation;
        }

        public static RigidPose identity { get { return s_Identity; } }

        public override string ToString()
        {
            return string.Format(FormatHelper.kRigidPoseFormat, position.ToString(), rotation.ToString());
        }
    }
}
