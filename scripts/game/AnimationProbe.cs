using System;
using MiruxEngine;

namespace MiruxGame
{
    // Shows that a legacy Animation plays a clip from the shared assets: at
    // a fixed 30 frames a second it prints the animated object's local
    // position after frames 3 and 15, where the clip's curve is at 0.1 and
    // 0.5 seconds. Frame 0 is the first one, in which the clip starts at 0.
    // The looping clip's event at 0.5 s reaches OnBobTop once per loop.
    public class AnimationProbe : MonoBehaviour
    {
        // Frames completed so far.
        int m_Frames;
        int m_Events;

        void OnBobTop(float value)
        {
            m_Events++;
            if (m_Events <= 2)
                Console.WriteLine("AnimationProbe: event " + m_Events + " with " + value.ToString(System.Globalization.CultureInfo.InvariantCulture)
                    + " in frame " + m_Frames);
        }

        void Awake()
        {
            Time.captureFramerate = 30;
        }

        void LateUpdate()
        {
            m_Frames++;
        }

        void Update()
        {
            if (m_Frames == 4 || m_Frames == 16)
            {
                Vector3 p = transform.localPosition;
                Console.WriteLine("AnimationProbe: after frame " + (m_Frames - 1) + " at " + p.x.ToString("0.###", System.Globalization.CultureInfo.InvariantCulture) + ", "
                    + p.y.ToString("0.###", System.Globalization.CultureInfo.InvariantCulture) + ", " + p.z.ToString("0.###", System.Globalization.CultureInfo.InvariantCulture));
            }
        }
    }
}
