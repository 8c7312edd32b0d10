using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine.SocialPlatforms.GameCenter
{
    // One leaderboard query and its answer. The engine keeps its request in
    // the first field and fills the answer through SetScores, SetLocalScore,
    // SetMaxRange and SetTitle before the load's callback runs.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GcLeaderboard : IDisposable
    {
        IntPtr m_NativeLeaderboard;

        public string id;
        // The first rank (from 1) and the count of scores asked for.
        public int rangeFrom = 1;
        public int rangeCount = 10;
        // Only these players' scores; null or empty for every player.
        public string[] userIDs;
        // 0 everyone, 1 friends only.
        public int userScope;
        // 0 today, 1 this week, 2 all time.
        public int timeScope = 2;

        public GcScoreData[] scores = new GcScoreData[0];
        public GcScoreData localUserScore;
        public uint maxRange;
        public string title;

        public GcLeaderboard(string id)
        {
            this.id = id;
        }

        ~GcLeaderboard()
        {
            Dispose();
        }

        public bool loading { get { return GameCenterPlatform.GetLoading(this); } }

        public void LoadScores(Action<bool> callback)
        {
            GameCenterPlatform.LoadScores(this, callback);
        }

        internal void StartLoading(Action<bool> callback)
        {
            string[] filter = userIDs != null && userIDs.Length > 0 ? userIDs : null;
            // Each load answers afresh: what it does not set stays empty.
            scores = new GcScoreData[0];
            localUserScore = new GcScoreData();
            maxRange = 0;
            title = null;
            Internal_LoadScores(id, rangeFrom, rangeCount, filter, userScope, timeScope, callback);
        }

        void SetScores(GcScoreData[] data)
        {
            scores = (GcScoreData[])data.Clone();
        }

        void SetLocalScore(GcScoreData data)
        {
            localUserScore = data;
        }

        void SetMaxRange(uint value)
        {
            maxRange = value;
        }

        void SetTitle(string value)
        {
            title = value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_LoadScores(string category, int from, int count, string[] userIDs, int playerScope, int timeScope, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool Loading();

        // Lets go of the engine's request; a second call does nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }
}
