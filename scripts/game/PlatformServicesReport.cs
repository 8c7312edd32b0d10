using System;
using System.Globalization;
using MiruxEngine;

namespace MiruxGame
{
    // Shows the platform services from script code: a run counter kept in
    // the player's preferences grows by one per run, and the frame's touches
    // are printed whenever their count or the first one's phase changes.
    public class PlatformServicesReport : MonoBehaviour
    {
        const string RunsKey = "sample runs";

        // A run counts once, however often the first scene is loaded in it
        // (the object and scene sample loads a second copy beside it).
        static bool s_RunCounted;

        int m_LastCount;
        TouchPhase m_LastPhase = TouchPhase.Canceled;
        Vector2 m_LastPosition;

        void Start()
        {
            if (s_RunCounted)
                return;
            s_RunCounted = true;
            int runs = PlayerPrefs.GetInt(RunsKey, 0) + 1;
            // The engine saves the preferences when it pauses and when it quits.
            PlayerPrefs.SetInt(RunsKey, runs);
            Console.WriteLine("PlatformServicesReport: run " + runs.ToString(CultureInfo.InvariantCulture) + " (PlayerPrefs \"" + RunsKey + "\")");
        }

        void Update()
        {
            int count = Input.touchCount;
            Touch first = count > 0 ? Input.GetTouch(0) : new Touch();
            TouchPhase phase = count > 0 ? first.phase : TouchPhase.Canceled;
            if (count == m_LastCount && phase == m_LastPhase && first.position == m_LastPosition)
                return;
            m_LastCount = count;
            m_LastPhase = phase;
            m_LastPosition = first.position;
            string text = "PlatformServicesReport: Input.touchCount = " + count.ToString(CultureInfo.InvariantCulture);
            if (count > 0)
                text += ", touch 0 " + phase + " at " + first.position.ToString();
            Console.WriteLine(text);
        }
    }
}
