using System;
using System.Text;
using MiruxEngine.SocialPlatforms.GameCenter;

namespace MiruxTests
{
    // Script-side requests of the social platform for the host test; every
    // answer a callback hears is written to the log the test takes.
    public static class GameCenterChecks
    {
        static StringBuilder s_Log = new StringBuilder();
        static GcLeaderboard s_Board;

        public static string TakeLog()
        {
            string log = s_Log.ToString();
            s_Log.Length = 0;
            return log;
        }

        public static void SignIn()
        {
            GameCenterPlatform.Authenticate((success, error) =>
                s_Log.Append("signed in " + success + " " + (error ?? "null") + " as " + GameCenterPlatform.userName + ";"));
        }

        public static void ReportScore(long value, string leaderboardID)
        {
            GameCenterPlatform.ReportScore(value, leaderboardID, success => s_Log.Append("reported " + success + ";"));
        }

        public static void ReportScoreThrowing(long value, string leaderboardID)
        {
            GameCenterPlatform.ReportScore(value, leaderboardID, success => { throw new InvalidOperationException("the callback failed"); });
        }

        public static void ReportScoreWithoutCallback(long value, string leaderboardID)
        {
            GameCenterPlatform.ReportScore(value, leaderboardID, null);
        }

        public static void LoadTopScore(string leaderboardID)
        {
            GameCenterPlatform.LoadScores(leaderboardID, scores => s_Log.Append("top" + Describe(scores) + ";"));
        }

        public static void LoadBoard(string leaderboardID, int from, int count, int userScope, int timeScope, string onlyPlayer)
        {
            if (s_Board == null)
                s_Board = new GcLeaderboard(leaderboardID);
            s_Board.id = leaderboardID;
            s_Board.rangeFrom = from;
            s_Board.rangeCount = count;
            s_Board.userScope = userScope;
            s_Board.timeScope = timeScope;
            s_Board.userIDs = onlyPlayer != null ? new[] { onlyPlayer } : new string[0];
            GcLeaderboard board = s_Board;
            board.LoadScores(success => s_Log.Append("board " + success + Describe(board.scores) + " max " + board.maxRange
                + " title " + (board.title ?? "null") + " local " + board.localUserScore.m_Value + "@" + board.localUserScore.m_Rank + ";"));
        }

        public static string LoadBoardRefused(int from, int count, int userScope, int timeScope)
        {
            GcLeaderboard board = new GcLeaderboard("best") { rangeFrom = from, rangeCount = count, userScope = userScope, timeScope = timeScope };
            try
            {
                board.LoadScores(success => s_Log.Append("refused board answered;"));
                return "not refused";
            }
            catch (ArgumentException e)
            {
                return e.Message;
            }
        }

        public static void ReportProgress(string achievementID, float progress)
        {
            GameCenterPlatform.ReportProgress(achievementID, progress, success => s_Log.Append("progress " + success + ";"));
        }

        public static void LoadAchievements()
        {
            GameCenterPlatform.LoadAchievements(achievements =>
            {
                s_Log.Append("achievements " + achievements.Length + " [");
                foreach (var achievement in achievements)
                    s_Log.Append(" " + achievement.m_Identifier + ":" + achievement.m_PercentCompleted);
                s_Log.Append(" ];");
            });
        }

        public static void ResetAchievements()
        {
            GameCenterPlatform.ResetAllAchievements(success => s_Log.Append("reset " + success + ";"));
        }

        public static GcLeaderboard Board() { return s_Board; }
        public static bool BoardLoading() { return s_Board.loading; }
        public static void DisposeBoard() { s_Board.Dispose(); }
        public static void DropBoard() { s_Board = null; }

        // The board of a test goes with it, holder and all.
        public static void ReleaseBoard()
        {
            if (s_Board != null)
                s_Board.Dispose();
            s_Board = null;
        }

        public static string ShowLeaderboardRefused(int timeScope)
        {
            try
            {
                GameCenterPlatform.ShowSpecificLeaderboardUI("best", timeScope);
                return "not refused";
            }
            catch (ArgumentException e)
            {
                return e.Message;
            }
        }

        static string Describe(GcScoreData[] scores)
        {
            StringBuilder text = new StringBuilder();
            text.Append(" " + scores.Length + " [");
            foreach (GcScoreData score in scores)
                text.Append(" " + score.m_LeaderboardID + ":" + score.m_Value + "#" + score.m_Rank + " by " + score.m_PlayerID + " as " + score.m_FormattedValue + " at " + score.m_Date);
            text.Append(" ]");
            return text.ToString();
        }
    }
}
