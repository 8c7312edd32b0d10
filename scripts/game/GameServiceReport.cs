using System;
using System.Globalization;
using MiruxEngine;
using MiruxEngine.SocialPlatforms.GameCenter;

namespace MiruxGame
{
    // Shows the game service from script code: signs the player in, reports
    // a score and loads its leaderboard, each answer arriving in a later
    // frame, printed with that frame's number.
    public class GameServiceReport : MonoBehaviour
    {
        const string Leaderboard = "sample.best";
        const long Score = 1200;

        // Once per run, as the object and scene sample loads a second copy of the scene.
        static bool s_Started;
        GcLeaderboard m_Board;

        void Start()
        {
            if (s_Started)
                return;
            s_Started = true;
            Print("signing in");
            GameCenterPlatform.Authenticate(OnSignedIn);
        }

        void OnSignedIn(bool success, string error)
        {
            Print("signed in " + success + " as " + GameCenterPlatform.userName + " (" + GameCenterPlatform.userID + ")" + (error != null ? ": " + error : ""));
            if (success)
                GameCenterPlatform.ReportScore(Score, Leaderboard, OnReported);
        }

        void OnReported(bool success)
        {
            Print("score " + Score.ToString(CultureInfo.InvariantCulture) + " reported to " + Leaderboard + ": " + success);
            m_Board = new GcLeaderboard(Leaderboard);
            m_Board.LoadScores(OnLoaded);
        }

        void OnLoaded(bool success)
        {
            string best = m_Board.scores.Length > 0
                ? m_Board.scores[0].m_FormattedValue + " by " + m_Board.scores[0].m_PlayerID + ", rank " + m_Board.scores[0].m_Rank.ToString(CultureInfo.InvariantCulture)
                : "none";
            Print("leaderboard " + m_Board.title + " loaded: " + success + ", " + m_Board.maxRange.ToString(CultureInfo.InvariantCulture) + " score(s), best " + best);
            m_Board.Dispose();
        }

        static void Print(string text)
        {
            Console.WriteLine("GameServiceReport: frame " + Time.frameCount.ToString(CultureInfo.InvariantCulture) + ": " + text);
        }
    }
}
