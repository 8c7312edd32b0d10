using System;
using System.Collections.Generic;
using System.Reflection;
using MiruxEngine;

namespace MiruxTests.Physics
{
    // Each check answers "" when everything held, else what did not.
    public static class QueryChecks
    {
        static readonly Vector3 kAbove = new Vector3(0, 5, 0);
        static RaycastHit s_KeptHit;

        static bool Near(float expected, float actual, float tolerance)
        {
            return Math.Abs(expected - actual) <= tolerance;
        }

        // A unit box at the origin, a sphere on layer 2 above it.
        public static string RaycastsReachTheBoxPastTheIgnoredLayer(Collider box)
        {
            RaycastHit hit;
            if (!MiruxEngine.Physics.Raycast(kAbove, Vector3.down, out hit))
                return "the default raycast missed";
            if (!ReferenceEquals(hit.collider, box))
                return "the hit is not the box's wrapper";
            if (!Near(4.5f, hit.distance, 1e-3f) || !Near(0.5f, hit.point.y, 1e-3f) || !Near(1.0f, hit.normal.y, 1e-3f))
                return "distance " + hit.distance + ", point y " + hit.point.y;
            if (hit.rigidbody != null || !ReferenceEquals(hit.transform, box.transform))
                return "a hit without a body does not report the collider's transform";
            if (!MiruxEngine.Physics.Raycast(kAbove, Vector3.down) || !MiruxEngine.Physics.Raycast(new Ray(kAbove, Vector3.down)))
                return "the test forms missed";
            // A long direction is the same ray.
            RaycastHit scaled;
            if (!MiruxEngine.Physics.Raycast(new Ray(kAbove, Vector3.down * 10), out scaled, 100) || !Near(hit.distance, scaled.distance, 1e-4f))
                return "a scaled direction changed the hit";
            if (MiruxEngine.Physics.Raycast(kAbove, Vector3.down, 4.0f))
                return "the distance limit was ignored";
            if (MiruxEngine.Physics.Raycast(kAbove, Vector3.down, out scaled, Mathf.Infinity, 1 << 3))
                return "the layer mask was ignored";

            // No query for a direction of (nearly) zero length: the
            // collider is cleared, the rest of the record kept.
            RaycastHit kept = hit;
            if (MiruxEngine.Physics.Raycast(kAbove, new Vector3(0, 0, 1e-6f), out kept))
                return "a 1e-6 direction hit";
            if (kept.collider != null || kept.distance != hit.distance)
                return "a query that did not run changed the record wrongly";
            if (MiruxEngine.Physics.Raycast(kAbove, Vector3.zero) || MiruxEngine.Physics.Raycast(kAbove, new Vector3(float.NaN, 0, 0)))
                return "a zero or NaN direction hit";
            RaycastHit[] none = MiruxEngine.Physics.RaycastAll(kAbove, new Vector3(0, 0, 1e-6f));
            if (none == null || none.Length != 0)
                return "a 1e-6 direction did not give an empty array";
            if (MiruxEngine.Physics.CapsuleCastAll(kAbove, kAbove, 0.1f, Vector3.zero, 10, -5, QueryTriggerInteraction.UseGlobal).Length != 0)
                return "a zero sweep direction did not give an empty array";
            if (MiruxEngine.Physics.Linecast(kAbove, kAbove, out kept, -5))
                return "a line from a point to itself hit";
            if (!MiruxEngine.Physics.Linecast(kAbove, Vector3.zero, out kept, -5) || !Near(4.5f, kept.distance, 1e-3f))
                return "a line into the box missed";
            if (MiruxEngine.Physics.Linecast(kAbove, new Vector3(0, 1, 0), out kept, -5))
                return "a line that ends above the box hit";

            // Sweeps with the default, infinite distance.
            RaycastHit swept;
            if (!MiruxEngine.Physics.SphereCast(kAbove, 0.25f, Vector3.down, out swept, Mathf.Infinity, -5, QueryTriggerInteraction.UseGlobal))
                return "the sphere cast with an infinite distance missed";
            if (!ReferenceEquals(swept.collider, box) || !Near(4.25f, swept.distance, 0.02f))
                return "sphere cast distance " + swept.distance;
            if (MiruxEngine.Physics.SphereCastAll(kAbove, 0.25f, Vector3.down, Mathf.Infinity, -5, QueryTriggerInteraction.UseGlobal).Length != 1)
                return "the sphere sweep for all hits did not find the box alone";

            // The collider's own raycast.
            RaycastHit own;
            if (!box.Raycast(new Ray(kAbove, Vector3.down), out own, 10) || !ReferenceEquals(own.collider, box) || !Near(4.5f, own.distance, 1e-3f))
                return "the collider's own raycast missed";
            if (box.Raycast(new Ray(kAbove, Vector3.down), out own, 4) || own.collider != null)
                return "the collider's own raycast ignored its distance";
            s_KeptHit = hit;
            return "";
        }

        // After the box is gone the kept hit reports neither body nor transform.
        public static string AKeptHitOfADestroyedColliderReportsNone()
        {
            if (s_KeptHit.collider != null || s_KeptHit.rigidbody != null || s_KeptHit.transform != null)
                return "the destroyed collider still counts";
            return "";
        }

        public static string AHitOnABodysChildReportsTheBodysTransform(Vector3 origin, Collider child, Rigidbody body)
        {
            RaycastHit hit;
            if (!MiruxEngine.Physics.Raycast(origin, Vector3.down, out hit))
                return "missed the child";
            if (!ReferenceEquals(hit.collider, child) || !ReferenceEquals(hit.rigidbody, body) || !ReferenceEquals(hit.transform, body.transform))
                return "the hit does not go to the body";
            if (ReferenceEquals(hit.transform, child.transform))
                return "the child's own transform was reported";
            return "";
        }

        public static string RaycastAllWrapsEveryHit(Vector3 origin, Collider first, Collider second)
        {
            RaycastHit[] hits = MiruxEngine.Physics.RaycastAll(new Ray(origin, Vector3.down));
            if (hits.Length != 2)
                return hits.Length + " hits";
            bool one = ReferenceEquals(hits[0].collider, first) || ReferenceEquals(hits[1].collider, first);
            bool two = ReferenceEquals(hits[0].collider, second) || ReferenceEquals(hits[1].collider, second);
            return one && two ? "" : "the hits are not the two boxes";
        }

        // Five colliders overlap the box at the centre.
        public static string OverlapsFillAtMostTheArray(Vector3 center)
        {
            Collider[] two = new Collider[2];
            int written = MiruxEngine.Physics.OverlapBoxNonAlloc(center, Vector3.one * 3, two, Quaternion.identity, -5);
            if (written != 2 || two[0] == null || two[1] == null)
                return "two slots: " + written;
            Collider[] eight = new Collider[8];
            written = MiruxEngine.Physics.OverlapBoxNonAlloc(center, Vector3.one * 3, eight, Quaternion.identity, -5);
            if (written != 5 || eight[4] == null || eight[5] != null)
                return "eight slots: " + written;
            if (MiruxEngine.Physics.OverlapBoxNonAlloc(center, Vector3.one * 3, null, Quaternion.identity, -5) != 0)
                return "a null array was written";
            return "";
        }

        public static bool RaycastDown(Vector3 origin, float maxDistance)
        {
            RaycastHit hit;
            return MiruxEngine.Physics.Raycast(origin, Vector3.down, out hit, maxDistance);
        }

        public static void IgnoreWithTheDefault(Collider a, Collider b)
        {
            MiruxEngine.Physics.IgnoreCollision(a, b);
        }

        public static void Ignore(Collider a, Collider b, bool ignore)
        {
            MiruxEngine.Physics.IgnoreCollision(a, b, ignore);
        }

        public static string Gravity()
        {
            Vector3 before = MiruxEngine.Physics.gravity;
            MiruxEngine.Physics.gravity = new Vector3(0, -20, 0);
            Vector3 after = MiruxEngine.Physics.gravity;
            MiruxEngine.Physics.gravity = before;
            return after.y == -20 && before.y != -20 ? "" : "gravity " + before + " then " + after;
        }
    }

    public static class BodyChecks
    {
        // Each call raises NullReferenceException with an empty message.
        public static string NullAndDestroyedReceiversRaise(Rigidbody destroyedBody, Collider destroyedCollider, Collider live)
        {
            List<Action> calls = new List<Action>
            {
                () => { Vector3 v = destroyedBody.velocity; },
                () => destroyedBody.AddForce(Vector3.up),
                () => destroyedBody.Sleep(),
                () => { bool on = destroyedCollider.enabled; },
                () => { RaycastHit hit; destroyedCollider.Raycast(new Ray(Vector3.zero, Vector3.up), out hit, 1); },
                () => MiruxEngine.Physics.IgnoreCollision(null, live),
                () => MiruxEngine.Physics.IgnoreCollision(live, destroyedCollider),
            };
            for (int i = 0; i < calls.Count; ++i)
            {
                try
                {
                    calls[i]();
                    return "call " + i + " raised nothing";
                }
                catch (NullReferenceException e)
                {
                    if (e.Message != "")
                        return "call " + i + " raised \"" + e.Message + "\"";
                }
            }
            return "";
        }

        public static void AddForce(Rigidbody body, Vector3 force) { body.AddForce(force); }
        public static void AddForceWithMode(Rigidbody body, Vector3 force, ForceMode mode) { body.AddForce(force, mode); }
        public static void AddExplosionForce(Rigidbody body, float force, Vector3 position, float radius) { body.AddExplosionForce(force, position, radius); }
        public static void MovePosition(Rigidbody body, Vector3 position) { body.MovePosition(position); }
        public static void MoveRotation(Rigidbody body, Quaternion rotation) { body.MoveRotation(rotation); }
        public static void SetVelocity(Rigidbody body, Vector3 velocity) { body.velocity = velocity; }
        public static Vector3 Velocity(Rigidbody body) { return body.velocity; }
        public static void SetKinematic(Rigidbody body, bool on) { body.isKinematic = on; }
        public static bool IsKinematic(Rigidbody body) { return body.isKinematic; }
        public static void SetConnectedBody(Joint joint, Rigidbody body) { joint.connectedBody = body; }
        public static Rigidbody ConnectedBody(Joint joint) { return joint.connectedBody; }
        public static void SetSpring(SpringJoint joint, float spring) { joint.spring = spring; }
        public static PhysicMaterial NewMaterial() { return new PhysicMaterial(); }
        public static PhysicMaterial SharedMaterial(Collider collider) { return collider.sharedMaterial; }
        public static Rigidbody AttachedRigidbody(Collider collider) { return collider.attachedRigidbody; }
        public static Bounds ColliderBounds(Collider collider) { return collider.bounds; }
        public static float CapsuleHeight(CapsuleCollider capsule, float height)
        {
            capsule.height = height;
            return capsule.height + capsule.radius * 1000;
        }
        public static int Move(CharacterController controller, Vector3 motion) { return controller.Move(motion); }
        public static bool IsGrounded(CharacterController controller) { return controller.isGrounded; }
    }

    // Records what the physics messages hand a script.
    public class CollisionRecorder : MonoBehaviour
    {
        public static List<Collision> s_Entered = new List<Collision>();
        public static List<CollisionRecorder> s_Receivers = new List<CollisionRecorder>();

        void OnCollisionEnter(Collision collision)
        {
            s_Entered.Add(collision);
            s_Receivers.Add(this);
        }

        // The engine's own fields, which no member shows.
        static T Field<T>(object record, string name)
        {
            return (T)record.GetType().GetField(name, BindingFlags.NonPublic | BindingFlags.Instance).GetValue(record);
        }

        public static void Clear()
        {
            s_Entered.Clear();
            s_Receivers.Clear();
        }

        public static int Count() { return s_Entered.Count; }
        public static Collision Entered(int index) { return s_Entered[index]; }
        public static CollisionRecorder Receiver(int index) { return s_Receivers[index]; }

        // The two records of one contact pair, seen from each side.
        public static string BothSidesSeeTheOther()
        {
            if (s_Entered.Count != 2)
                return s_Entered.Count + " records";
            for (int i = 0; i < 2; ++i)
            {
                Collision seen = s_Entered[i];
                Collider own = s_Receivers[i].GetComponent<Collider>();
                Collider other = s_Receivers[1 - i].GetComponent<Collider>();
                if (!ReferenceEquals(seen.collider, other))
                    return "side " + i + " does not see the other collider";
                if (!ReferenceEquals(seen.rigidbody, other.attachedRigidbody))
                    return "side " + i + " does not see the other body";
                if (!ReferenceEquals(seen.transform, other.attachedRigidbody != null ? other.attachedRigidbody.transform : other.transform))
                    return "side " + i + " has the wrong transform";
                if (seen.contacts == null || seen.contacts.Length == 0)
                    return "side " + i + " has no contacts";
                if (Field<int>(seen.contacts[0], "m_ThisColliderInstanceID") != own.GetInstanceID() ||
                    Field<int>(seen.contacts[0], "m_OtherColliderInstanceID") != other.GetInstanceID())
                    return "side " + i + " has the ids the wrong way round";
            }
            Collision a = s_Entered[0], b = s_Entered[1];
            if (a.contacts.Length != b.contacts.Length)
                return "the sides have different contacts";
            Vector3 sum = a.contacts[0].normal + b.contacts[0].normal;
            if (sum.magnitude > 1e-4f || a.contacts[0].normal.magnitude < 0.9f)
                return "the normals are not opposite: " + a.contacts[0].normal + " " + b.contacts[0].normal;
            if ((a.relativeVelocity + b.relativeVelocity).magnitude > 1e-4f)
                return "the relative velocities are not opposite";
            if (Field<Vector3>(a, "m_Impulse") != Field<Vector3>(b, "m_Impulse"))
                return "the impulses differ";
            return "";
        }
    }

    public class ControllerHitRecorder : MonoBehaviour
    {
        public static List<ControllerColliderHit> s_Hits = new List<ControllerColliderHit>();

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            s_Hits.Add(hit);
        }

        public static string TheHitNamesTheGround(Collider ground, float groundTop)
        {
            if (s_Hits.Count == 0)
                return "no hit";
            ControllerColliderHit hit = s_Hits[s_Hits.Count - 1];
            if (!ReferenceEquals(hit.collider, ground))
                return "the hit is not the ground";
            if (Math.Abs(hit.point.y - groundTop) > 0.05f)
                return "hit point " + hit.point;
            s_Hits.Clear();
            return "";
        }
    }
}
