using System;
using MiruxEngine;

namespace MiruxGame
{
    // The game's first script code: runs once the first scene has loaded.
    public static class GameStartup
    {
        [RuntimeInitializeOnLoadMethod(RuntimeInitializeLoadType.AfterSceneLoad)]
        static void OnFirstSceneLoaded()
        {
            Console.WriteLine("Game scripts started after the first scene loaded.");
            new GameObject("Startup Heartbeat").AddComponent<StartupHeartbeat>();
        }
    }
}
