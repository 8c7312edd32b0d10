using System;
using System.Collections;
using MiruxEngine;

namespace MiruxGame
{
    // Shows on the console that script components run in the player: a line
    // in each of the first three updates, and one when a coroutine resumes
    // after waiting half a second.
    public class StartupHeartbeat : MonoBehaviour
    {
        int m_Updates;

        void Start()
        {
            StartCoroutine(AfterHalfASecond());
        }

        void Update()
        {
            if (m_Updates >= 3)
                return;
            m_Updates++;
            Console.WriteLine("StartupHeartbeat: update " + m_Updates);
        }

        IEnumerator AfterHalfASecond()
        {
            yield return new WaitForSeconds(0.5f);
            Console.WriteLine("StartupHeartbeat: resumed after WaitForSeconds(0.5)");
        }
    }
}
