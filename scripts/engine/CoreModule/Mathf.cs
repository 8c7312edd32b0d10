using System;

namespace MiruxEngine
{
    // The float limits Mathf.Epsilon is chosen from. The player runs with
    // denormals flushed to zero, so the smallest normal float is the one
    // that behaves as a positive number.
    public static class MathfLimits
    {
        public static readonly float FloatMinNormal = 1.17549435e-38f;
        public static readonly float FloatMinDenormal = 1.40129846e-45f;
        public static readonly bool IsFlushToZeroEnabled = true;
    }

    // Float maths for scripts. The trigonometric and exponential functions
    // go through double precision and are rounded once; everything else
    // stays in single precision, with the exact rules the value types and
    // game scripts rely on. The base library's rounding and int
    // conversions are avoided where their edge cases differ (half-even
    // rounding of literals, NaN and out-of-range conversions, Abs of the
    // smallest int).
    public static class Mathf
    {
        public const float PI = 3.14159274f;
        public const float Infinity = float.PositiveInfinity;
        public const float NegativeInfinity = float.NegativeInfinity;
        public const float Deg2Rad = 0.0174532924f;
        public const float Rad2Deg = 57.2957802f;

        public static readonly float Epsilon = MathfLimits.IsFlushToZeroEnabled ? MathfLimits.FloatMinNormal : MathfLimits.FloatMinDenormal;

        const float kApproximatelyScale = 9.99999997e-07f;
        const float kSmoothTimeFloor = 9.99999975e-05f;
        const float kDampingSquare = 0.479999989f;
        const float kDampingCube = 0.234999999f;

        public static float Sin(float f) { return (float)Math.Sin((double)f); }
        public static float Cos(float f) { return (float)Math.Cos((double)f); }
        public static float Tan(float f) { return (float)Math.Tan((double)f); }
        public static float Asin(float f) { return (float)Math.Asin((double)f); }
        public static float Acos(float f) { return (float)Math.Acos((double)f); }
        public static float Atan(float f) { return (float)Math.Atan((double)f); }
        public static float Atan2(float y, float x) { return (float)Math.Atan2((double)y, (double)x); }
        public static float Pow(float f, float p) { return (float)Math.Pow((double)f, (double)p); }
        public static float Exp(float power) { return (float)Math.Exp((double)power); }

        // ln f / ln p; a zero quotient is +0 whatever the signs were.
        public static float Log(float f, float p)
        {
            float result = (float)(Math.Log((double)f) / Math.Log((double)p));
            return result == 0f ? 0f : result;
        }

        public static float Sqrt(float f) { return (float)Math.Sqrt((double)f); }

        public static unsafe float Abs(float f)
        {
            int bits = *(int*)&f & 0x7FFFFFFF;
            return *(float*)&bits;
        }

        // The negation wraps: the smallest int stays itself instead of throwing.
        public static int Abs(int value) { return value < 0 ? unchecked(-value) : value; }

        public static float Min(float a, float b) { return a < b ? a : b; }
        public static int Min(int a, int b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static int Max(int a, int b) { return a > b ? a : b; }

        // A null array raises NullReferenceException; an empty one gives 0.
        public static float Max(params float[] values)
        {
            int count = values.Length;
            if (count == 0)
                return 0f;
            float largest = values[0];
            for (int i = 1; i < count; i++)
            {
                if (values[i] > largest)
                    largest = values[i];
            }
            return largest;
        }

        public static float Ceil(float f) { return (float)Math.Ceiling((double)f); }
        public static float Floor(float f) { return (float)Math.Floor((double)f); }
        public static float Round(float f) { return (float)RoundHalfToEven(f); }

        public static int CeilToInt(float f) { return SaturatingToInt(Math.Ceiling((double)f)); }
        public static int FloorToInt(float f) { return SaturatingToInt(Math.Floor((double)f)); }
        public static int RoundToInt(float f) { return SaturatingToInt(RoundHalfToEven(f)); }

        public static float Sign(float f) { return f >= 0f ? 1f : -1f; }

        // min is tested first, so with min > max every value gives min or max.
        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static int Clamp(int value, int min, int max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        // NaN stays NaN.
        public static float Clamp01(float value)
        {
            if (value < 0f)
                return 0f;
            return value > 1f ? 1f : value;
        }

        public static float Lerp(float a, float b, float t)
        {
            return (b - a) * Clamp01(t) + a;
        }

        // Takes the short way round; the result is not wrapped into 0..360.
        public static float LerpAngle(float a, float b, float t)
        {
            float delta = Repeat(b - a, 360f);
            if (delta > 180f)
                delta -= 360f;
            return delta * Clamp01(t) + a;
        }

        // A negative maxDelta moves away from the target.
        public static float MoveTowards(float current, float target, float maxDelta)
        {
            if (Abs(target - current) <= maxDelta)
                return target;
            return current + Sign(target - current) * maxDelta;
        }

        public static bool Approximately(float a, float b)
        {
            return Abs(b - a) < Max(kApproximatelyScale * Max(Abs(a), Abs(b)), Epsilon * 8f);
        }

        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, Infinity, Time.deltaTime);
        }

        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        // A critically damped spring step. A step that would pass the target
        // lands on it with no velocity left.
        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            smoothTime = Max(kSmoothTimeFloor, smoothTime);
            float omega = 2f / smoothTime;
            float x = omega * deltaTime;
            float exp = 1f / (1f + x + kDampingSquare * x * x + kDampingCube * x * x * x);
            float change = current - target;
            float initialTarget = target;
            float maxChange = smoothTime * maxSpeed;
            change = Clamp(change, -maxChange, maxChange);
            target = current - change;
            float temp = (currentVelocity + omega * change) * deltaTime;
            float newVelocity = (currentVelocity - omega * temp) * exp;
            float output = target + (change + temp) * exp;
            // Two booleans compared: landing exactly on the target while
            // moving down also resets the velocity.
            if ((initialTarget - current > 0f) == (output > initialTarget))
            {
                output = initialTarget;
                newVelocity = (output - initialTarget) / deltaTime;
            }
            currentVelocity = newVelocity;
            return output;
        }

        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime)
        {
            return SmoothDampAngle(current, target, ref currentVelocity, smoothTime, Infinity, Time.deltaTime);
        }

        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed)
        {
            return SmoothDampAngle(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        // The output is not wrapped into 0..360.
        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            target = current + DeltaAngle(current, target);
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, deltaTime);
        }

        public static float Repeat(float t, float length)
        {
            float r = t - Floor(t / length) * length;
            if (r < 0f)
                return 0f;
            return r > length ? length : r;
        }

        public static float InverseLerp(float a, float b, float value)
        {
            if (a == b)
                return 0f;
            return Clamp01((value - a) / (b - a));
        }

        // In (-180, 180].
        public static float DeltaAngle(float current, float target)
        {
            float delta = Repeat(target - current, 360f);
            if (delta > 180f)
                delta -= 360f;
            return delta;
        }

        // Half to even, by hand: the base library rounds a constant argument
        // half away from zero.
        static double RoundHalfToEven(float f)
        {
            double value = f;
            double integral = Math.Truncate(value);
            double fraction = value - integral;
            if (value >= 0.0)
            {
                if (fraction == 0.5)
                    return IsEven(integral) ? integral : integral + 1.0;
                return Math.Floor(value + 0.5);
            }
            if (fraction == -0.5)
                return IsEven(integral) ? integral : integral - 1.0;
            return Math.Ceiling(value - 0.5);
        }

        static bool IsEven(double integral)
        {
            return Math.IEEERemainder(integral, 2.0) == 0.0;
        }

        // The plain conversion gives int.MinValue for NaN and for anything out
        // of range; this saturates and sends NaN to 0.
        static int SaturatingToInt(double value)
        {
            if (double.IsNaN(value))
                return 0;
            if (value >= 2147483647.0)
                return int.MaxValue;
            if (value <= -2147483648.0)
                return int.MinValue;
            return (int)value;
        }
    }
}
