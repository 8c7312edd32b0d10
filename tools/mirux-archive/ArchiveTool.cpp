/*
 * Implements the archive tool's commands on the engine's archive reader and writer: RunArchiveTool
 * matches the command word and argument count and hands off to ListArchive, ExtractArchive or
 * PackFolder, each returning an exit code. Reading goes through ToolArchive, which reads the
 * header and then the node directory. Extraction checks every selected node's path and extent
 * before creating anything, then checks each node for symbolic links just before copying its bytes
 * in bounded chunks. Packing lists the folder recursively, sorts the paths and adds each whole
 * file under its path relative to the folder before writing the archive once.
 */
#include "ArchiveTool.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageWriter.h"
#include "Runtime/VirtualFileSystem/File.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// Used when no --layout is given; PackFolder rejects it like any other name if
// GetArchiveWriterLayout does not know it.
const char* const kDefaultLayout = "lz4";
// Nodes are copied in pieces so that a large node never sits in memory whole.
const uint64_t kCopyChunkSize = 1024 * 1024;

// Declared apart from the definition so the printf format attribute lets the compiler check each
// call's format string against its arguments.
void ToolError(const char* format, ...) __attribute__((format(printf, 1, 2)));

void ToolError(const char* format, ...)
{
    // Every message gets the tool-name prefix and a trailing newline, so callers pass neither.
    fputs("mirux-archive: ", stderr);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
}

// Node paths come from the archive: control characters are not passed to the terminal.
std::string Printable(const core::string& text)
{
    // Copying by length keeps any embedded NUL, which the loop turns into '?' with the other
    // control bytes; "a\tb" prints as "a?b". Bytes from 0x80 up pass unchanged.
    std::string out(text.c_str(), text.size());
    for (char& c : out)
    {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return out;
}

void PrintUsage(FILE* stream)
{
    fputs("usage:\n"
          "  mirux-archive list ARCHIVE                        list the nodes: path, size, offset, flags\n"
          "  mirux-archive extract ARCHIVE FOLDER [NODE]       write every node, or the one named NODE, under FOLDER\n"
          "  mirux-archive pack FOLDER ARCHIVE [--layout NAME] pack every file below FOLDER (default layout: lz4)\n"
          "  mirux-archive --help\n"
          "layouts:",
        stream);
    // The layout name list ends with a null pointer.
    for (const char* const* name = GetArchiveWriterLayoutNames(); *name != nullptr; name++)
        fprintf(stream, " %s", *name);
    fputc('\n', stream);
}

// The engine resolves relative paths against its data folder; the tool's
// arguments are relative to the working directory.
core::string ToolAbsolutePath(const char* path)
{
    // If getcwd fails, for example because the directory name does not fit the buffer, the path is
    // returned still relative.
    if (path[0] == '/')
        return core::string(path);
    char cwd[FileEntryData::kPathCapacity];
    if (getcwd(cwd, sizeof(cwd)) == nullptr)
        return core::string(path);
    return AppendPathName(core::string(cwd), core::string(path));
}

core::string WithoutTrailingSlashes(core::string path)
{
    // Stops at one character so "/" stays "/"; "out//" becomes "out", which keeps root.size()
    // usable as the prefix length in PackFolder.
    while (path.size() > 1 && path.back() == '/')
        path.erase(path.size() - 1);
    return path;
}

const char* HeaderErrorText(int result)
{
    // Any result other than kArchiveReadFailed is reported as a format problem.
    return result == kArchiveReadFailed ? "the file ends early or cannot be read" : "not an archive, or an unsupported or damaged one";
}

bool NodeFitsStream(const ArchiveNode& node, uint64_t streamSize)
{
    // Compared by subtraction so a huge size cannot wrap: offset 10, size 2^64-5, stream 100 would
    // sum to 5 and pass, but 2^64-5 > 90 refuses it.
    return node.offset <= streamSize && node.size <= streamSize - node.offset;
}

// A reader of one archive file, open for the tool's whole run.
class ToolArchive
{
public:
    ToolArchive() : m_Reader(nullptr) {}
    ~ToolArchive()
    {
        // Open creates the reader before it can fail, so a reader from a failed Open is still
        // released here.
        if (m_Reader != nullptr)
            m_Reader->Release();
    }
    ToolArchive(const ToolArchive&) = delete;
    ToolArchive& operator=(const ToolArchive&) = delete;

    bool Open(const char* path)
    {
        const core::string absolute = ToolAbsolutePath(path);
        if (!IsFileCreated(absolute))
        {
            ToolError("%s: no such file", path);
            return false;
        }
        m_Reader = ArchiveStorageReader::Create();
        // The node directory is read only after a successful header, bounded by the data stream
        // size the reader then reports.
        const int result = m_Reader->ReadHeader(FileEntryData(absolute.c_str()), 0, false);
        if (result != kArchiveReadOk)
        {
            ToolError("%s: cannot read the archive: %s", path, HeaderErrorText(result));
            return false;
        }
        if (!m_Reader->ReadDirectoryFromStream(m_Reader->GetDataStreamSize()))
        {
            ToolError("%s: cannot read the archive's node directory", path);
            return false;
        }
        return true;
    }

    // Valid only after Open has reached Create.
    ArchiveStorageReader& Reader() { return *m_Reader; }
    const ArchiveNodeList& Nodes() const { return m_Reader->GetNodes(); }

private:
    ArchiveStorageReader* m_Reader;
};

// True when an existing part of folder/relative (the folder itself excepted)
// is a symbolic link, which could lead the write out of the folder.
bool LeadsThroughSymbolicLink(const core::string& folder, const core::string& relative)
{
    // lstat does not follow links, so a link part is seen as itself. A missing part ends the walk
    // with false, since nothing below it exists yet: with "a/b/c.txt" and "a" a link, the result
    // is true.
    core::string path = folder;
    const std::vector<core::string> parts = SplitPathComponents(relative.c_str(), relative.size(), '/');
    for (const core::string& part : parts)
    {
        path = AppendPathName(path, part);
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            return false;
        if (S_ISLNK(status.st_mode))
            return true;
    }
    return false;
}

bool ExtractNode(ArchiveStorageReader& reader, const ArchiveNode& node, const core::string& relative, const core::string& target)
{
    // Directory nodes only create the folder; no bytes are read for them.
    if ((node.flags & kArchiveNodeDirectory) != 0)
    {
        if (!CreateDirectoryRecursive(target))
        {
            ToolError("%s: cannot create the folder", target.c_str());
            return false;
        }
        return true;
    }

    // The parent folder is made first because file nodes need not follow their folder's node.
    const core::string parent = DeleteLastPathNameComponent(target);
    if (!parent.empty() && !CreateDirectoryRecursive(parent))
    {
        ToolError("%s: cannot create the folder", parent.c_str());
        return false;
    }
    File out;
    if (!out.Open(target, kFilePermissionWrite))
    {
        ToolError("%s: cannot write the file", target.c_str());
        return false;
    }
    dynamic_array<uint8_t> chunk(kMemTempAlloc);
    // The buffer holds min(size, 1 MiB); a zero-size node gets an empty buffer, the loop never
    // runs, and an empty file is written.
    chunk.resize_uninitialized(size_t(std::min<uint64_t>(node.size, kCopyChunkSize)));
    for (uint64_t done = 0; done < node.size;)
    {
        const uint64_t length = std::min<uint64_t>(chunk.size(), node.size - done);
        uint64_t read = 0;
        // A read of zero bytes counts as failure so the loop cannot spin; a shorter read just
        // advances done by what arrived.
        if (!reader.Read(node.offset + done, length, chunk.data(), read) || read == 0)
        {
            ToolError("%s: reading the node from the archive failed", Printable(relative).c_str());
            return false;
        }
        if (!out.Write(chunk.data(), read))
        {
            ToolError("%s: writing the file failed", target.c_str());
            return false;
        }
        done += read;
    }
    if (!out.Close())
    {
        ToolError("%s: closing the file failed", target.c_str());
        return false;
    }
    return true;
}

bool ReadWholeFile(const char* path, dynamic_array<uint8_t>& data)
{
    File in;
    if (!in.Open(core::string(path), kFilePermissionRead))
        return false;
    const uint64_t length = in.GetFileLength();
    // Checked before narrowing to size_t, so a length too large for memory fails instead of being
    // truncated.
    if (length > dynamic_array<uint8_t>::max_size())
        return false;
    data.resize_uninitialized(size_t(length));
    if (data.size() != length)
        return false;
    // An empty file skips Read and succeeds with an empty buffer.
    return length == 0 || in.Read(data.data(), length) == length;
}
}

bool IsSafeArchiveNodePath(const char* path)
{
    // Empty, null and rooted paths with either separator are refused at once.
    if (path == nullptr || path[0] == '\0' || path[0] == '/' || path[0] == '\\')
        return false;
    const char* part = path;
    // part marks the start of the current component; each separator or the terminator ends one.
    // "a/../b" fails at the second '/', while "a/..b" passes because its component is three
    // characters.
    for (const char* c = path;; c++)
    {
        if (*c == '/' || *c == '\\' || *c == '\0')
        {
            if (c - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*c == '\0')
                return true;
            part = c + 1;
        }
    }
}

int ListArchive(const char* archivePath)
{
    ToolArchive archive;
    if (!archive.Open(archivePath))
        return kArchiveToolFailed;
    // Columns are tab-separated, with flags in hex.
    printf("path\tsize\toffset\tflags\n");
    for (const ArchiveNode& node : archive.Nodes())
    {
        printf("%s\t%llu\t%llu\t0x%x\n", Printable(node.path).c_str(), static_cast<unsigned long long>(node.size),
            static_cast<unsigned long long>(node.offset), node.flags);
    }
    return kArchiveToolOk;
}

int ExtractArchive(const char* archivePath, const char* folder, const char* node)
{
    ToolArchive archive;
    if (!archive.Open(archivePath))
        return kArchiveToolFailed;

    // Pointers into the node list stay valid because archive lives until this function returns.
    std::vector<const ArchiveNode*> selected;
    for (const ArchiveNode& candidate : archive.Nodes())
    {
        // The match is on the exact stored path, so every node with that path is selected.
        if (node == nullptr || candidate.path == node)
            selected.push_back(&candidate);
    }
    if (node != nullptr && selected.empty())
    {
        ToolError("%s: no node named %s", archivePath, node);
        return kArchiveToolFailed;
    }

    // Every node is checked before anything is written.
    const uint64_t streamSize = archive.Reader().GetDataStreamSize();
    // Collecting a flag instead of returning reports every bad node before failing.
    bool refused = false;
    for (const ArchiveNode* candidate : selected)
    {
        if (!IsSafeArchiveNodePath(candidate->path.c_str()))
        {
            ToolError("refusing node \"%s\": its path would leave the output folder", Printable(candidate->path).c_str());
            refused = true;
        }
        else if (!NodeFitsStream(*candidate, streamSize))
        {
            ToolError("refusing node \"%s\": it lies outside the archive's data", Printable(candidate->path).c_str());
            refused = true;
        }
    }
    if (refused)
        return kArchiveToolFailed;

    // The folder is made absolute so symbolic-link checks and targets share one root.
    const core::string root = WithoutTrailingSlashes(ToolAbsolutePath(folder));
    if (!CreateDirectoryRecursive(root))
    {
        ToolError("%s: cannot create the folder", folder);
        return kArchiveToolFailed;
    }
    for (const ArchiveNode* candidate : selected)
    {
        core::string relative = candidate->path;
        // Backslashes become slashes so the link walk and target see the same components as the
        // file system.
        ConvertBackslashesToSlashes(relative);
        // Checked per node just before writing, after earlier nodes may have created folders below
        // root.
        if (LeadsThroughSymbolicLink(root, relative))
        {
            ToolError("refusing node \"%s\": it leads through a symbolic link", Printable(candidate->path).c_str());
            return kArchiveToolFailed;
        }
        if (!ExtractNode(archive.Reader(), *candidate, relative, AppendPathName(root, relative)))
            return kArchiveToolFailed;
    }
    return kArchiveToolOk;
}

int PackFolder(const char* folder, const char* archivePath, const char* layout)
{
    // A null layout means the default.
    if (layout == nullptr)
        layout = kDefaultLayout;
    ArchiveWriterOptions options;
    if (!GetArchiveWriterLayout(layout, options))
    {
        ToolError("unknown layout %s", layout);
        PrintUsage(stderr);
        // An unknown layout is a command-line error, so it exits with the usage code.
        return kArchiveToolUsage;
    }

    const core::string root = WithoutTrailingSlashes(ToolAbsolutePath(folder));
    const core::string archiveAbsolute = ToolAbsolutePath(archivePath);
    if (!IsDirectoryCreated(root))
    {
        ToolError("%s: not a folder", folder);
        return kArchiveToolFailed;
    }
    FileEntryInfoList listing(kMemTempAlloc);
    if (!GetFileSystem()->Enumerate(root.c_str(), listing, true, 0))
    {
        ToolError("%s: cannot list the folder", folder);
        return kArchiveToolFailed;
    }
    std::vector<core::string> files;
    for (const FileEntryInfo& info : listing)
    {
        // The archive's own path is skipped so packing into the packed folder does not add a
        // partial archive.
        if (!info.isDirectory && archiveAbsolute != info.path)
            files.push_back(core::string(info.path));
    }
    // Node order follows the paths, whatever order the folder lists them in.
    std::sort(files.begin(), files.end());

    ArchiveStorageWriter writer(options);
    // One buffer is reused for every file; ReadWholeFile resizes it each time.
    dynamic_array<uint8_t> data(kMemFile);
    for (const core::string& file : files)
    {
        // The listed paths are taken to begin with root; stripping it and any following slashes
        // gives the node path, e.g. "/x/data/a/b.txt" with root "/x/data" gives "a/b.txt".
        const char* relative = file.c_str() + root.size();
        while (*relative == '/')
            relative++;
        if (!ReadWholeFile(file.c_str(), data))
        {
            ToolError("%s: cannot read the file", file.c_str());
            return kArchiveToolFailed;
        }
        if (!writer.AddFile(relative, data.data(), data.size()))
        {
            ToolError("%s: cannot add the file to the archive", file.c_str());
            return kArchiveToolFailed;
        }
    }
    if (!writer.WriteToPath(archiveAbsolute.c_str()))
    {
        ToolError("%s: writing the archive failed", archivePath);
        return kArchiveToolFailed;
    }
    // The count printed is the number of files added, which excludes folders.
    printf("packed %zu files into %s (layout %s)\n", files.size(), archivePath, layout);
    return kArchiveToolOk;
}

int RunArchiveTool(int argc, const char* const* argv)
{
    // Without a command word only usage is printed, with the usage exit code.
    if (argc < 2)
    {
        PrintUsage(stderr);
        return kArchiveToolUsage;
    }
    const char* command = argv[1];
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0 || strcmp(command, "help") == 0)
    {
        PrintUsage(stdout);
        return kArchiveToolOk;
    }
    // Each command needs its exact argument count; anything else falls through to the usage error.
    if (strcmp(command, "list") == 0 && argc == 3)
        return ListArchive(argv[2]);
    if (strcmp(command, "extract") == 0 && (argc == 4 || argc == 5))
        return ExtractArchive(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (strcmp(command, "pack") == 0 && argc == 4)
        return PackFolder(argv[2], argv[3], nullptr);
    // --layout is accepted only as the fifth argument, followed by the name.
    if (strcmp(command, "pack") == 0 && argc == 6 && strcmp(argv[4], "--layout") == 0)
        return PackFolder(argv[2], argv[3], argv[5]);

    ToolError("unknown command or wrong arguments");
    PrintUsage(stderr);
    return kArchiveToolUsage;
}
