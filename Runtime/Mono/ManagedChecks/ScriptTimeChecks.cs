using MiruxEngine;

namespace MiruxTests
{
    // Time as scripts read it; the C++ side drives the frames.
    public static class ScriptTimeChecks
    {
        public static void ReadsThisFrame(float deltaTime, int frameCount)
        {
            float first = Time.deltaTime;
            float second = Time.deltaTime;
            Expect.Equal(first, second, "two reads in one frame");
            Expect.Equal(deltaTime, first, "the manager's step");
            Expect.Equal(frameCount, Time.frameCount, "frame count");
        }

        public static void SettersReadBack()
        {
            float savedScale = Time.timeScale;
            float savedStep = Time.fixedDeltaTime;
            try
            {
                Time.timeScale = 0.25f;
                Expect.Equal(0.25f, Time.timeScale, "time scale");
                Time.fixedDeltaTime = 0.04f;
                Expect.Equal(0.04f, Time.fixedDeltaTime, "fixed step");
                Time.captureFramerate = 30;
                Expect.Equal(30, Time.captureFramerate, "capture frame rate");
            }
            finally
            {
                Time.timeScale = savedScale;
                Time.fixedDeltaTime = savedStep;
                Time.captureFramerate = 0;
            }
        }
    }
}
