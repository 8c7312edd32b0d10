/*
 * Keeps, for each mesh, an intrusive doubly linked list of the components that use it, and sends
 * those components the mesh's change and delete messages. The mesh calls NotifyDataChanged or
 * NotifyDestroyed, which update the collision cache and then walk the list through SendToUsers.
 * GetPrimitiveCount derives a primitive total from the submesh index counts and topologies.
 * FromInstanceID turns an instance identifier back into the mesh's collision side.
 */
#include "Runtime/Interfaces/CollisionMeshSource.h"

#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageHandler.h"

MessageIdentifier kDidModifyMesh("OnDidModifyMesh");
MessageIdentifier kDidDeleteMesh("OnDidModifyMeshDelete");

void MeshUserNode::RemoveFromList()
{
    if (m_List != nullptr)
        m_List->Remove(*this);
}

MeshUserList::~MeshUserList()
{
    while (m_First != nullptr)
        Remove(*m_First);
}

void MeshUserList::PushFront(MeshUserNode& node)
{
    // Unlinking first keeps a node in at most one list; without it, the old neighbours of a node
    // pushed again would still point at it.
    node.RemoveFromList();
    node.m_List = this;
    node.m_Previous = nullptr;
    node.m_Next = m_First;
    if (m_First != nullptr)
        m_First->m_Previous = &node;
    m_First = &node;
}

void MeshUserList::Remove(MeshUserNode& node)
{
    // Nodes of another list, or of none, are ignored, so a second Remove of the same node does
    // nothing.
    if (node.m_List != this)
        return;
    if (node.m_Previous != nullptr)
        node.m_Previous->m_Next = node.m_Next;
    else
        m_First = node.m_Next;
    if (node.m_Next != nullptr)
        node.m_Next->m_Previous = node.m_Previous;
    node.m_List = nullptr;
    node.m_Previous = node.m_Next = nullptr;
}

size_t MeshUserList::Size() const
{
    size_t count = 0;
    for (const MeshUserNode* node = m_First; node != nullptr; node = node->m_Next)
        ++count;
    return count;
}

void MeshUserList::SendToUsers(const MessageIdentifier& message)
{
    // Snapshot first, then before each send confirm the node is still linked. For example, with
    // users A, B and C, if A's handler unlinks B, then B is skipped and C is still sent the
    // message.
    std::vector<MeshUserNode*> users;
    for (MeshUserNode* node = m_First; node != nullptr; node = node->m_Next)
        users.push_back(node);
    MessageData data;
    for (MeshUserNode* node : users)
    {
        // A handler before it may have unlinked it, and then its owner may be gone.
        bool linked = false;
        for (MeshUserNode* at = m_First; at != nullptr && !linked; at = at->m_Next)
            linked = at == node;
        if (linked)
            node->GetOwner().SendMessageAnyToSelf(message, data);
    }
}

uint32_t CollisionMeshSource::GetPrimitiveCount() const
{
    uint32_t count = 0;
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        const uint32_t n = GetSubMeshIndexCount(s);
        switch (GetSubMeshTopology(s))
        {
        case kPrimitiveTriangles:
            // For example, 9 indices give 3 triangles, and 10 also give 3.
            count += n / 3;
            break;
        case kPrimitiveTriangleStrip:
            // Checking n before subtracting keeps the unsigned value from wrapping; a 5-index
            // strip gives 3.
            count += n >= 2 ? n - 2 : 0;
            break;
        case kPrimitiveQuads:
            // 8 indices make 2 quads, counted as 4 triangles.
            count += n / 4 * 2;
            break;
        case kPrimitiveLines:
            count += n / 2;
            break;
        case kPrimitiveLineStrip:
            count += n >= 1 ? n - 1 : 0;
            break;
        case kPrimitivePoints:
            count += n;
            break;
        default:
            break;
        }
    }
    return count;
}

void CollisionMeshSource::NotifyDataChanged()
{
    // The cache goes stale before users hear of the change, so a handler that asks for a cooked
    // mesh gets one made from the new data.
    m_CollisionCache.MarkStale();
    m_Users.SendToUsers(kDidModifyMesh);
}

void CollisionMeshSource::NotifyDestroyed()
{
    // Users are told before the cooked meshes are released, so their handlers still find them.
    m_Users.SendToUsers(kDidDeleteMesh);
    m_CollisionCache.ReleaseCookedMeshes();
}

CollisionMeshSource* CollisionMeshSource::FromInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Null both when the lookup finds nothing and when the object is not a CollisionMeshSource.
    return dynamic_cast<CollisionMeshSource*>(DereferenceInstanceID(instanceID));
}
