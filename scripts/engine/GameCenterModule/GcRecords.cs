using System;
using System.Runtime.InteropServices;

namespace MiruxEngine.SocialPlatforms.GameCenter
{
    // The records the engine fills and hands over. Their layouts are shared
    // with native code field by field, so they are sequential; the engine
    // writes arrays of the first two element by element (32 and 48 bytes).

    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementData
    {
        public string m_Identifier;
        public double m_PercentCompleted;
        public int m_Completed;
        public int m_Hidden;
        // Whole seconds since 1970.
        public int m_LastReportedDate;

        public DateTime lastReportedDate
        {
            get { return new DateTime(1970, 1, 1, 0, 0, 0, 0).AddSeconds(m_LastReportedDate); }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GcScoreData
    {
        public string m_LeaderboardID;
        // The engine writes the low and the high 32 bits.
        public long m_Value;
        // Whole seconds since 1970.
        public int m_Date;
        public string m_FormattedValue;
        public string m_PlayerID;
        public int m_Rank;

        public DateTime date
        {
            get { return new DateTime(1970, 1, 1, 0, 0, 0, 0).AddSeconds(m_Date); }
        }
    }

    // Holds a picture, so the engine builds it in place and passes it as an argument.
    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementDescriptionData
    {
        public string m_Identifier;
        public string m_Title;
        // The picture texture, null until pictures exist.
        public Object m_Image;
        public string m_AchievedDescription;
        public string m_UnachievedDescription;
        public int m_Hidden;
        public int m_Points;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GcUserProfileData
    {
        public string userName;
        public string userID;
        public int isFriend;
        // The picture texture, null until pictures exist.
        public Object image;
    }
}
