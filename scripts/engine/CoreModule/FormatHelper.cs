using System.Globalization;

namespace MiruxEngine
{
    // The one text-formatting routine of the value types, and their format
    // texts in one table. Formatting uses the invariant culture, so a
    // vector prints "(1.0, 2.5, -3.1)" whatever the device's language.
    public static class FormatHelper
    {
        public const string kVector2Format = "({0:F1}, {1:F1})";
        public const string kVector3Format = "({0:F1}, {1:F1}, {2:F1})";
        public const string kVector4Format = "({0:F1}, {1:F1}, {2:F1}, {3:F1})";
        public const string kQuaternionFormat = "({0:F1}, {1:F1}, {2:F1}, {3:F1})";
        public const string kMatrix4x4Format = "{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
            + "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n";
        public const string kColorFormat = "RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})";
        public const string kColor32Format = "RGBA({0}, {1}, {2}, {3})";
        public const string kRectFormat = "(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})";
        public const string kRectOffsetFormat = "RectOffset (l:{0} r:{1} t:{2} b:{3})";
        public const string kBoundsFormat = "Center: {0}, Extents: {1}";
        public const string kRayFormat = "Origin: {0}, Dir: {1}";
        public const string kPlaneFormat = "(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})";
        public const string kRigidPoseFormat = "({0}, {1})";

        public static string Format(string format, params object[] args)
        {
            return string.Format(CultureInfo.InvariantCulture, format, args);
        }
    }
}
