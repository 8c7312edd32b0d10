/*
 * Composes several FileSystemHandler children into one handler by forwarding each request over the
 * children from the last added to the first. Yes/no requests stop at the first child that answers
 * true. Requests about an existing entry's attributes first find the last-added child whose Exists
 * is true and take that child's answer, while enumeration collects from every child. The chain
 * keeps no per-entry state: byte I/O on an entry opened through it goes to whichever child set
 * itself as the entry's accessor handler, so the chain's own I/O methods answer only for entries
 * still pointing at the chain.
 */
#include "Runtime/VirtualFileSystem/HandlerChain.h"

#include <cstring>

// Every "ask the children" operation goes from the last added to the first.
#define MIRUX_CHAIN_FIRST_TRUE(call)                                              \
    for (size_t i = m_Handlers.size(); i-- > 0;)                                  \
    {                                                                             \
        if (m_Handlers[i]->call)                                                  \
            return true;                                                          \
    }                                                                             \
    return false

// Later children are asked before earlier ones, so the order of Add calls decides which handler
// wins for a path that several can serve.
void HandlerChain::Add(FileSystemHandler* handler)
{
    m_Handlers.push_back(handler);
}

// The walk runs from the back so the answer follows the same priority as the other requests; the
// first child that reports the entry as existing is returned.
FileSystemHandler* HandlerChain::FindExistingChild(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    }
    return nullptr;
}

bool HandlerChain::Open(FileEntryData& entry, FilePermission mode, uint32_t flags)
{
    // A child whose Open fails can still have marked the entry: the local handler sets itself as
    // handler and accessor handler before trying. So after every child fails, the entry can still
    // name one of them.
    MIRUX_CHAIN_FIRST_TRUE(Open(entry, mode, flags));
}

// The byte I/O calls here fail and Tell gives 0. The chain has no stream of its own, and these are
// reached only through an entry whose accessor handler is still the chain.
bool HandlerChain::ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t&)
{
    return false;
}

bool HandlerChain::Read(FileEntryData&, uint64_t, void*, uint64_t&)
{
    return false;
}

bool HandlerChain::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t&)
{
    return false;
}

bool HandlerChain::Write(FileEntryData&, uint64_t, const void*, uint64_t&)
{
    return false;
}

bool HandlerChain::Close(FileEntryData&)
{
    // Nothing is held, so closing succeeds.
    return true;
}

bool HandlerChain::Seek(FileEntryData&, int64_t, FileOrigin)
{
    return false;
}

uint64_t HandlerChain::Tell(FileEntryData&)
{
    return 0;
}

bool HandlerChain::SetLength(FileEntryData&, uint64_t)
{
    return false;
}

uint64_t HandlerChain::Size(FileEntryData& entry)
{
    // The size comes from the child that has the entry rather than the first that answers, so two
    // children with the same path cannot mix their answers. It is 0 when no child has the entry.
    FileSystemHandler* child = FindExistingChild(entry);
    return child != nullptr ? child->Size(entry) : 0;
}

bool HandlerChain::CanHandlePath(const char* path)
{
    MIRUX_CHAIN_FIRST_TRUE(CanHandlePath(path));
}

core::string HandlerChain::ToAbsolutePath(const char* path)
{
    // A child that returns the path unchanged is treated as declining. Example: for "/a" the local
    // handler returns "/a", so the loop moves on, and when no other child changes it, "/a" is
    // returned as given.
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        core::string absolute = m_Handlers[i]->ToAbsolutePath(path);
        if (absolute != path)
            return absolute;
    }
    return core::string(path);
}

bool HandlerChain::IsAbsolutePath(const char* path)
{
    MIRUX_CHAIN_FIRST_TRUE(IsAbsolutePath(path));
}

void HandlerChain::AttachEntry(FileEntryData& entry)
{
    // Both roles point at the chain, so requests, and any I/O before a child's Open, come here.
    entry.SetHandler(this);
    entry.SetAccessorHandler(this);
}

// Nothing is held per entry, so there is nothing to release.
void HandlerChain::DetachEntry(FileEntryData&)
{
}

const char* HandlerChain::Name() const
{
    return "Chain";
}

bool HandlerChain::GetParentDirectory(const char* path, core::string& parent)
{
    MIRUX_CHAIN_FIRST_TRUE(GetParentDirectory(path, parent));
}

const char* HandlerChain::GetLastPathComponent(const char* path)
{
    // The first non-null component wins. The local handler returns a component for any non-null
    // path, so the search ends once it reaches that child.
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        const char* component = m_Handlers[i]->GetLastPathComponent(path);
        if (component != nullptr)
            return component;
    }
    return nullptr;
}

bool HandlerChain::IsDirectory(FileEntryData& entry)
{
    FileSystemHandler* child = FindExistingChild(entry);
    return child != nullptr && child->IsDirectory(entry);
}

bool HandlerChain::HasFileFlag4(FileEntryData& entry)
{
    FileSystemHandler* child = FindExistingChild(entry);
    return child != nullptr && child->HasFileFlag4(entry);
}

bool HandlerChain::IsSymLink(FileEntryData& entry)
{
    FileSystemHandler* child = FindExistingChild(entry);
    return child != nullptr && child->IsSymLink(entry);
}

DateTime HandlerChain::GetModificationTime(FileEntryData& entry)
{
    FileSystemHandler* child = FindExistingChild(entry);
    // A default DateTime stands for no child having the entry.
    return child != nullptr ? child->GetModificationTime(entry) : DateTime();
}

bool HandlerChain::IsLocked(FileEntryData& entry)
{
    // True as soon as any child reports a lock.
    MIRUX_CHAIN_FIRST_TRUE(IsLocked(entry));
}

bool HandlerChain::QueryEntryFlag(FileEntryData& entry, uint32_t argument)
{
    MIRUX_CHAIN_FIRST_TRUE(QueryEntryFlag(entry, argument));
}

// The local handler accepts every request here, so a chain containing it reports success once that
// child is reached.
bool HandlerChain::SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t value)
{
    MIRUX_CHAIN_FIRST_TRUE(SetFileFlags(entry, mask, value));
}

bool HandlerChain::CreateFile(FileEntryData& entry)
{
    MIRUX_CHAIN_FIRST_TRUE(CreateFile(entry));
}

bool HandlerChain::CreateDirectory(FileEntryData& entry)
{
    MIRUX_CHAIN_FIRST_TRUE(CreateDirectory(entry));
}

// A child that cannot delete the entry, such as the local handler whose unlink or rmdir fails,
// passes the request on to the next child.
bool HandlerChain::Delete(FileEntryData& entry, bool recursive)
{
    MIRUX_CHAIN_FIRST_TRUE(Delete(entry, recursive));
}

bool HandlerChain::DeleteRecursive(FileEntryData& entry)
{
    // Same as Delete with recursive set, going through the ordered search above.
    return Delete(entry, true);
}

bool HandlerChain::ResolveRealPath(const char* path, FileEntryData& realPath)
{
    MIRUX_CHAIN_FIRST_TRUE(ResolveRealPath(path, realPath));
}

bool HandlerChain::Lock(FileEntryData& entry, FileLockMode mode)
{
    MIRUX_CHAIN_FIRST_TRUE(Lock(entry, mode));
}

bool HandlerChain::Copy(FileEntryData& from, FileEntryData& to)
{
    MIRUX_CHAIN_FIRST_TRUE(Copy(from, to));
}

bool HandlerChain::Move(FileEntryData& from, FileEntryData& to)
{
    MIRUX_CHAIN_FIRST_TRUE(Move(from, to));
}

FileEntryWords HandlerChain::QueryEntryWords(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        const FileEntryWords words = m_Handlers[i]->QueryEntryWords(entry);
        // A pair of zeros counts as no answer, and the search continues; zeros are also what comes
        // back when every child declines.
        if (words.first != 0 || words.second != 0)
            return words;
    }
    FileEntryWords none = { 0, 0 };
    return none;
}

bool HandlerChain::ExistsUnlessFlagged(FileEntryData& entry, bool flag)
{
    MIRUX_CHAIN_FIRST_TRUE(ExistsUnlessFlagged(entry, flag));
}

bool HandlerChain::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void* reserved, uint32_t filterFlags)
{
    bool any = false;
    // Unlike the other requests, every child is asked. The list gets each child's elements in turn
    // (last added first) with no merging of repeated paths, and the result is true if at least one
    // child could list.
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Enumerate(entry, list, recursive, reserved, filterFlags))
            any = true;
    }
    return any;
}

bool HandlerChain::TouchFile(FileEntryData&)
{
    // Not forwarded to the children, so touching a file through the chain fails.
    return false;
}

bool HandlerChain::Exists(FileEntryData& entry)
{
    MIRUX_CHAIN_FIRST_TRUE(Exists(entry));
}

#undef MIRUX_CHAIN_FIRST_TRUE
