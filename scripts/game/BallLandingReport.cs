using System;
using System.Globalization;
using MiruxEngine;

namespace MiruxGame
{
    // Shows on the console that physics reaches scripts: when the ball first
    // touches something, the line names what it landed on and how far below
    // the ball's centre a ray finds its surface.
    public class BallLandingReport : MonoBehaviour
    {
        bool m_Landed;

        void OnCollisionEnter(Collision collision)
        {
            if (m_Landed)
                return;
            m_Landed = true;
            RaycastHit hit;
            string below = Physics.Raycast(transform.position, Vector3.down, out hit)
                ? hit.distance.ToString("0.00", CultureInfo.InvariantCulture) + " below, on " + hit.collider.gameObject.name
                : "nothing below";
            Console.WriteLine("BallLandingReport: " + gameObject.name + " landed on " + collision.gameObject.name + ", raycast " + below);
        }
    }
}
