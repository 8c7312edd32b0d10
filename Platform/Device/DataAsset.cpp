/*
 * Finds and maps named files under the bundle's asset folder. Every lookup first builds a path
 * with DataAssetPath, which rejects names that IsValidDataAssetName refuses, and accepts only
 * regular files. DataAssetExists only stats the file. DataAsset::Open maps the file read-only and
 * closes the descriptor right away, and Close or the destructor unmaps it.
 */
#include "Platform/Device/DataAsset.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Device/FileLocations.h"

namespace
{
const char* const kDataAssetFolderName = "DataAssets";

bool DataAssetPath(const char* catalogFolder, const char* name, std::string& path)
{
    // A null or empty catalog folder, or a refused name, yields no path; the check also keeps
    // path.back() below off an empty string.
    if (catalogFolder == nullptr || catalogFolder[0] == '\0' || !IsValidDataAssetName(name))
        return false;
    path = catalogFolder;
    if (path.back() != '/')
        path += '/';
    path += name;
    return true;
}

// A regular file (links followed); anything else is no asset.
bool DataAssetStat(const std::string& path, struct stat& info)
{
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
}

std::string GetDataAssetCatalogPath()
{
    const char* bundle = GetBundlePath();
    if (bundle == nullptr || bundle[0] == '\0')
        return std::string();
    std::string path(bundle);
    if (path.back() != '/')
        path += '/';
    return path + kDataAssetFolderName;
}

// Splits the name at '/' and checks each part. For "levels/level0.bytes" the parts "levels" and
// "level0.bytes" both pass. "../x", "/x", "a//b" and "a/" fail on a ".." or empty part.
bool IsValidDataAssetName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    const char* part = name;
    for (;;)
    {
        const char* end = part;
        while (*end != '\0' && *end != '/')
        {
            if (*end == '\\')
                return false;
            ++end;
        }
        const size_t length = static_cast<size_t>(end - part);
        if (length == 0 || (length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.'))
            return false;
        if (*end == '\0')
            return true;
        part = end + 1;
    }
}

// Uses stat, which follows links, so a link to a regular file counts, and length gets the target's
// size.
bool DataAssetExists(const char* catalogFolder, const char* name, uint64_t* length)
{
    std::string path;
    struct stat info;
    if (!DataAssetPath(catalogFolder, name, path) || !DataAssetStat(path, info))
        return false;
    if (length != nullptr)
        *length = static_cast<uint64_t>(info.st_size);
    return true;
}

DataAsset::DataAsset()
    : m_Bytes(nullptr)
    , m_Length(0)
    , m_Open(false)
{
}

DataAsset::~DataAsset()
{
    Close();
}

bool DataAsset::Open(const char* catalogFolder, const char* name)
{
    // Any earlier mapping is released first, so a failed Open leaves the object closed rather than
    // holding the old asset.
    Close();
    std::string path;
    if (!DataAssetPath(catalogFolder, name, path))
        return false;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(file);
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(info.st_size);
    // An empty file is not mapped, since mmap rejects length 0. The asset is still open, with null
    // bytes and length 0.
    if (length > 0)
    {
        // MAP_PRIVATE with PROT_READ gives read-only pages; writes by the process cannot reach the
        // file.
        void* mapped = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE, file, 0);
        if (mapped == MAP_FAILED)
        {
            close(file);
            return false;
        }
        m_Bytes = static_cast<const uint8_t*>(mapped);
    }
    // The mapping outlives the descriptor.
    close(file);
    m_Length = length;
    m_Open = true;
    return true;
}

void DataAsset::Close()
{
    // munmap needs the same length that was mapped, which is why m_Length is kept until after this
    // call.
    if (m_Bytes != nullptr)
        munmap(const_cast<uint8_t*>(m_Bytes), static_cast<size_t>(m_Length));
    m_Bytes = nullptr;
    m_Length = 0;
    m_Open = false;
}
