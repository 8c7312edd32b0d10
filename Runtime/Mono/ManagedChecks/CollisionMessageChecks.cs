using MiruxEngine;

namespace MiruxTests
{
    // Receives the collision message of the host test: its argument is what
    // the physics module made of the native record.
    public class CollisionReceiver : MonoBehaviour
    {
        void OnHostTestCollision(object collision)
        {
            LifeLog.Add("collision " + collision);
        }
    }

    public class ParameterlessCollisionReceiver : MonoBehaviour
    {
        void OnHostTestCollision()
        {
            LifeLog.Add("collision without a parameter");
        }
    }
}

namespace MiruxTests
{
    // Collisions reach a behaviour whatever its enabled flag; a message of
    // option 4 ("OnAnimatorMove", as "OnWillRenderObject") only while it is
    // enabled.
    public class EnabledFlagMessageReceiver : MonoBehaviour
    {
        void OnCollisionEnter() { LifeLog.Add("OnCollisionEnter"); }
        void OnAnimatorMove() { LifeLog.Add("OnAnimatorMove"); }
    }
}
