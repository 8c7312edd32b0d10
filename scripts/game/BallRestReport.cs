using System;
using System.Globalization;
using MiruxEngine;

namespace MiruxGame
{
    // Shows that the physics step moves the sample's ball: once it has
    // fallen and its height has stayed put for a quarter of a second of
    // frames, one line with the height it rests at.
    public class BallRestReport : MonoBehaviour
    {
        const float kStill = 0.0001f;
        const int kStillFrames = 15;

        float m_StartHeight;
        float m_LastHeight;
        int m_StillFrames;
        bool m_Reported;

        void Start()
        {
            m_StartHeight = transform.position.y;
            m_LastHeight = m_StartHeight;
        }

        void Update()
        {
            if (m_Reported)
                return;
            float height = transform.position.y;
            bool moved = Math.Abs(height - m_LastHeight) > kStill;
            m_LastHeight = height;
            // Resting where it started is not resting: it has not fallen yet.
            if (moved || Math.Abs(height - m_StartHeight) <= kStill)
            {
                m_StillFrames = 0;
                return;
            }
            if (++m_StillFrames < kStillFrames)
                return;
            m_Reported = true;
            Console.WriteLine("BallRestReport: the ball rests at y = " + height.ToString("F3", CultureInfo.InvariantCulture));
        }
    }
}
