using System;
using System.Collections;
using System.Globalization;
using MiruxEngine;

namespace MiruxGame
{
    // Shows that a legacy Animation plays a clip from the shared assets: at
    // a fixed 30 frames a second it prints the animated object's local
    // position after frames 3 and 15, where the clip's curve is at 0.1 and
    // 0.5 seconds. Frame 0 is the first one, in which the clip starts at 0.
    // The looping clip's event at 0.5 s reaches OnBobTop once per loop.
    // After frame 15 it reads the state through the script API, and after
    // frame 50 stops the component, which leaves the object where it was.
    public class AnimationProbe : MonoBehaviour
    {
        // Frames completed so far.
        int m_Frames;
        int m_Events;

        void Awake()
        {
            Time.captureFramerate = 30;
        }

        void OnBobTop(float value)
        {
            m_Events++;
            if (m_Events <= 2)
                Console.WriteLine("AnimationProbe: event " + m_Events + " with " + Text(value) + " in frame " + m_Frames);
        }

        void LateUpdate()
        {
            m_Frames++;
        }

        void Update()
        {
            if (m_Frames == 4 || m_Frames == 16)
                Console.WriteLine("AnimationProbe: after frame " + (m_Frames - 1) + " at " + Position());
            if (m_Frames == 16)
                ReportState();
            if (m_Frames == 51)
            {
                GetComponent<Animation>().Stop();
                Console.WriteLine("AnimationProbe: stopped after frame 50 at " + Position());
            }
            if (m_Frames == 55)
                Console.WriteLine("AnimationProbe: after frame 54 at " + Position());
        }

        void ReportState()
        {
            Animation animation = GetComponent<Animation>();
            AnimationState state = animation["Bob"];
            int count = 0;
            IEnumerator states = animation.GetEnumerator();
            while (states.MoveNext())
                count++;
            Console.WriteLine("AnimationProbe: state " + state.name + " of " + count + ", length " + Text(state.length) + ", time "
                + Text(state.time) + ", playing " + animation.IsPlaying("Bob") + ", clip " + state.clip.name + " at "
                + Text(state.clip.frameRate) + " fps, legacy " + state.clip.legacy);
            try
            {
                object past = states.Current;
                Console.WriteLine("AnimationProbe: a state past the end: " + past);
            }
            catch (MiruxException e)
            {
                Console.WriteLine("AnimationProbe: " + e.Message);
            }
        }

        string Position()
        {
            Vector3 p = transform.localPosition;
            return Text(p.x) + ", " + Text(p.y) + ", " + Text(p.z);
        }

        static string Text(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }
    }
}
