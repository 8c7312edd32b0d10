// The record the tests read back from the array the native side hands over,
// laid out as the script side lays it out.
using System.Runtime.InteropServices;

namespace MiruxEngine.SocialPlatforms.GameCenter
{
    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementData
    {
        public string m_Identifier;
        public double m_PercentCompleted;
        public int m_Completed;
        public int m_Hidden;
        public int m_LastReportedDate;
    }
}
