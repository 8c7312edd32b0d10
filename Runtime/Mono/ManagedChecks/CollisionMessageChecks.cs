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
