using System;
using System.Runtime.CompilerServices;

namespace MiruxEngine.SocialPlatforms.GameCenter
{
    // The social platform on the game service. Requests go to the engine
    // through internal calls; the answers come back later through the
    // class-level methods below, which the engine calls by name with the
    // callback object the request passed. All state is class-level.
    //
    // Requests other than Authenticate need a signed-in player: before
    // sign-in they answer at once (false or an empty array) and reach no
    // service.
    public class GameCenterPlatform
    {
        static Action<bool, string> s_AuthenticateCallback;
        static Action<bool> s_ResetCallback = null;
        static GcAchievementDescriptionData[] s_AchievementDescriptions = new GcAchievementDescriptionData[0];
        static GcUserProfileData[] s_Friends = new GcUserProfileData[0];
        static GcUserProfileData[] s_Users = new GcUserProfileData[0];

        static string s_UserName = "";
        static string s_UserID = "";
        static bool s_Underage;
        static Object s_UserImage;

        // --- The local player, as last read from the engine ---

        public static bool authenticated { get { return Internal_Authenticated(); } }
        public static string userName { get { return s_UserName; } }
        public static string userID { get { return s_UserID; } }
        public static bool underage { get { return s_Underage; } }
        public static Object userImage { get { return s_UserImage; } }
        public static GcUserProfileData[] friends { get { return s_Friends; } }

        // --- Requests ---

        // Replaces a sign-in callback still waiting, which is then never called.
        public static void Authenticate(Action<bool, string> callback)
        {
            s_AuthenticateCallback = callback;
            Internal_Authenticate();
        }

        public static void Authenticate(Action<bool> callback)
        {
            Authenticate((success, error) => { if (callback != null) callback(success); });
        }

        public static void ReportScore(long score, string leaderboardID, Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                if (callback != null)
                    callback(false);
                return;
            }
            Internal_ReportScore(score, leaderboardID, callback);
        }

        // The score at rank 1 of the leaderboard, in the all-time scope.
        public static void LoadScores(string leaderboardID, Action<GcScoreData[]> callback)
        {
            if (!VerifyAuthentication())
            {
                if (callback != null)
                    callback(new GcScoreData[0]);
                return;
            }
            Internal_LoadScores(leaderboardID, callback);
        }

        public static void LoadScores(GcLeaderboard leaderboard, Action<bool> callback)
        {
            if (leaderboard == null)
                throw new ArgumentNullException("leaderboard");
            if (!VerifyAuthentication())
            {
                if (callback != null)
                    callback(false);
                return;
            }
            leaderboard.StartLoading(callback);
        }

        public static bool GetLoading(GcLeaderboard leaderboard)
        {
            return leaderboard != null && VerifyAuthentication() && leaderboard.Loading();
        }

        public static void LoadFriends(Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                if (callback != null)
                    callback(false);
                return;
            }
            Internal_LoadFriends(callback);
        }

        public static void LoadUsers(string[] userIDs, Action<GcUserProfileData[]> callback)
        {
            if (!VerifyAuthentication())
            {
                if (callback != null)
                    callback(new GcUserProfileData[0]);
                return;
            }
            Internal_LoadUsers(userIDs, callback);
        }

        public static void LoadAchievementDescriptions(Action<GcAchievementDescriptionData[]> callback)
        {
            if (!VerifyAuthentication())
            {
                if (callback != null)
                    callback(new GcAchievementDescriptionData[0]);
                return;
            }
            Internal_LoadAchievementDescriptions(callback);
        }

        public static void LoadAchievements(Action<GcAchievementData[]> callback)
        {
            if (!VerifyAuthentication())
            {
                if (callback != null)
                    callback(new GcAchievementData[0]);
                return;
            }
            Internal_LoadAchievements(callback);
        }

        // Progress in percent; a report that does not raise the progress
        // already known answers false and reaches no service.
        public static void ReportProgress(string achievementID, double progress, Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                if (callback != null)
                    callback(false);
                return;
            }
            Internal_ReportProgress(achievementID, progress, callback);
        }

        // Replaces a reset callback still waiting, which is then never called.
        public static void ResetAllAchievements(Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                if (callback != null)
                    callback(false);
                return;
            }
            s_ResetCallback = callback;
            Internal_ResetAllAchievements();
        }

        public static void ShowDefaultAchievementCompletionBanner(bool value)
        {
            if (VerifyAuthentication())
                Internal_ShowDefaultAchievementBanner(value);
        }

        public static void ShowAchievementsUI()
        {
            if (VerifyAuthentication())
                Internal_ShowAchievementsUI();
        }

        public static void ShowLeaderboardUI()
        {
            if (VerifyAuthentication())
                Internal_ShowLeaderboardUI();
        }

        // Time scope 0 today, 1 this week, 2 all time.
        public static void ShowSpecificLeaderboardUI(string leaderboardID, int timeScope)
        {
            Internal_ShowSpecificLeaderboardUI(leaderboardID, timeScope);
        }

        static bool VerifyAuthentication()
        {
            if (authenticated)
                return true;
            Debug.Log("The game service needs a signed-in player for this request.");
            return false;
        }

        // --- Answers from the engine, called by name ---

        static void AuthenticateCallbackWrapper(int result, string error)
        {
            PopulateLocalUser();
            Action<bool, string> callback = s_AuthenticateCallback;
            s_AuthenticateCallback = null;
            if (callback != null)
                callback(result == 1, error);
        }

        static void PopulateLocalUser()
        {
            s_UserName = Internal_UserName();
            s_UserID = Internal_UserID();
            s_Underage = Internal_Underage();
            s_UserImage = Internal_UserImage();
        }

        static void ClearAchievementDescriptions(int size)
        {
            if (s_AchievementDescriptions == null || s_AchievementDescriptions.Length != size)
                s_AchievementDescriptions = new GcAchievementDescriptionData[size];
        }

        static void SetAchievementDescription(GcAchievementDescriptionData data, int index)
        {
            s_AchievementDescriptions[index] = data;
        }

        static void SetAchievementDescriptionImage(Object texture, int index)
        {
            if (index < 0 || index >= s_AchievementDescriptions.Length)
            {
                Debug.Log("An achievement description picture came for index " + index + ", outside the descriptions.");
                return;
            }
            s_AchievementDescriptions[index].m_Image = texture;
        }

        static void TriggerAchievementDescriptionCallback(object callback)
        {
            Action<GcAchievementDescriptionData[]> action = callback as Action<GcAchievementDescriptionData[]>;
            if (action == null || s_AchievementDescriptions == null)
                return;
            if (s_AchievementDescriptions.Length == 0)
                Debug.Log("The game service has no achievement descriptions.");
            action(s_AchievementDescriptions);
        }

        static void AchievementCallbackWrapper(object callback, GcAchievementData[] data)
        {
            Action<GcAchievementData[]> action = callback as Action<GcAchievementData[]>;
            if (action == null)
                return;
            if (data.Length == 0)
                Debug.Log("The game service has no achievements for the player.");
            action((GcAchievementData[])data.Clone());
        }

        static void ProgressCallbackWrapper(object callback, bool success)
        {
            InvokeBool(callback, success);
        }

        static void ScoreCallbackWrapper(object callback, bool success)
        {
            InvokeBool(callback, success);
        }

        static void LeaderboardCallbackWrapper(object callback, bool success)
        {
            InvokeBool(callback, success);
        }

        static void ScoreLoaderCallbackWrapper(object callback, GcScoreData[] data)
        {
            Action<GcScoreData[]> action = callback as Action<GcScoreData[]>;
            if (action != null)
                action((GcScoreData[])data.Clone());
        }

        static void ClearFriends(int size)
        {
            SafeClearArray(ref s_Friends, size);
        }

        static void ClearUsers(int size)
        {
            SafeClearArray(ref s_Users, size);
        }

        static void SetFriends(GcUserProfileData data, int index)
        {
            AddToArray(s_Friends, data, index);
        }

        static void SetUser(GcUserProfileData data, int index)
        {
            AddToArray(s_Users, data, index);
        }

        static void SetFriendImage(Object texture, int index)
        {
            SafeSetUserImage(s_Friends, texture, index);
        }

        static void SetUserImage(Object texture, int index)
        {
            SafeSetUserImage(s_Users, texture, index);
        }

        static void SafeSetUserImage(GcUserProfileData[] array, Object texture, int index)
        {
            if (index < 0 || index >= array.Length)
            {
                Debug.Log("A player picture came for index " + index + ", outside the players.");
                Debug.Log("The picture is not used.");
                return;
            }
            array[index].image = texture;
        }

        static void TriggerFriendsCallbackWrapper(object callback, int result)
        {
            InvokeBool(callback, result == 1);
        }

        static void TriggerUsersCallbackWrapper(object callback)
        {
            Action<GcUserProfileData[]> action = callback as Action<GcUserProfileData[]>;
            if (action != null)
                action(s_Users);
        }

        static void TriggerResetAchievementCallback(bool result)
        {
            if (s_ResetCallback != null)
                s_ResetCallback(result);
        }

        static void SafeClearArray(ref GcUserProfileData[] array, int size)
        {
            if (array == null || array.Length != size)
                array = new GcUserProfileData[size];
        }

        static void AddToArray(GcUserProfileData[] array, GcUserProfileData data, int index)
        {
            if (index < 0 || index >= array.Length)
            {
                Debug.Log("A player came for index " + index + ", outside the players.");
                return;
            }
            array[index] = data;
        }

        static void InvokeBool(object callback, bool value)
        {
            Action<bool> action = callback as Action<bool>;
            if (action != null)
                action(value);
        }

        // --- Internal calls ---

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Authenticate();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_Authenticated();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_UserName();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_UserID();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_Underage();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object Internal_UserImage();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadFriends(object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadUsers(string[] userIDs, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ReportScore(long score, string category, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadScores(string category, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ShowLeaderboardUI();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ShowSpecificLeaderboardUI(string leaderboardID, int timeScope);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadAchievementDescriptions(object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadAchievements(object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ReportProgress(string achievementID, double progress, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ResetAllAchievements();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ShowDefaultAchievementBanner(bool value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ShowAchievementsUI();
    }
}
