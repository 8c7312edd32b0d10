// Test support shared by the archive tests: deterministic file contents, a
// temporary folder for archive files (removed with all it holds), and
// archives written by ArchiveStorageWriter.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageWriter.h"

// One input for WriteArchive; when directory is true the entry is added with AddDirectory and
// bytes is ignored.
struct ArchiveTestFile
{
    std::string path;
    std::vector<uint8_t> bytes;
    bool directory;
};

// Compressible bytes with some noise, different for every seed.
inline std::vector<uint8_t> MakeArchiveTestBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The seed is spread by a multiplier so neighbouring seeds start from distant states; the + 1
    // keeps seed 0 from starting at zero.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        // A byte takes state bits only when the state's top five bits are zero; every other byte
        // follows a ramp that steps every 37 bytes, offset by the seed: with seed 1, byte 74 is 74
        // / 37 + 1 = 3.
        bytes[i] = (state >> 27) == 0 ? uint8_t(state >> 16) : uint8_t((i / 37 + seed) & 0xFF);
    }
    return bytes;
}

// An empty file, a small one, a directory and files spanning several blocks.
inline std::vector<ArchiveTestFile> MakeArchiveTestFiles(size_t largeSize)
{
    std::vector<ArchiveTestFile> files;
    files.push_back({ "empty.txt", {}, false });
    files.push_back({ "level0", MakeArchiveTestBytes(300, 1), false });
    files.push_back({ "Resources", {}, true });
    // These span several blocks only when largeSize exceeds the layout's block size.
    files.push_back({ "Resources/sharedassets0.assets", MakeArchiveTestBytes(largeSize, 2), false });
    files.push_back({ "Resources/shared0.resource", MakeArchiveTestBytes(largeSize / 3 + 11, 3), false });
    return files;
}

class ArchiveTestFolder : public TemporaryFolderTest
{
protected:
    ArchiveTestFolder() : TemporaryFolderTest("mirux-archive") {}

    // A failure to open or write is recorded through EXPECT, but the path is still returned so the
    // test can go on.
    std::string SaveBytes(const std::string& name, const uint8_t* bytes, size_t size)
    {
        const std::string path = m_Root + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr)
        {
            EXPECT_EQ(fwrite(bytes, 1, size, file), size);
            fclose(file);
        }
        return path;
    }

    std::string SaveBytes(const std::string& name, const std::vector<uint8_t>& bytes) { return SaveBytes(name, bytes.data(), bytes.size()); }

    // Add and Write failures are recorded as test failures; whatever Write left in the archive is
    // returned either way.
    static std::vector<uint8_t> WriteArchive(const ArchiveWriterOptions& options, const std::vector<ArchiveTestFile>& files)
    {
        ArchiveStorageWriter writer(options);
        for (const ArchiveTestFile& file : files)
        {
            if (file.directory)
                EXPECT_TRUE(writer.AddDirectory(file.path.c_str()));
            else
                EXPECT_TRUE(writer.AddFile(file.path.c_str(), file.bytes.data(), file.bytes.size()));
        }
        dynamic_array<uint8_t> archive(kMemFile);
        EXPECT_TRUE(writer.Write(archive));
        return std::vector<uint8_t>(archive.begin(), archive.end());
    }

    static ArchiveWriterOptions Layout(const char* name)
    {
        ArchiveWriterOptions options;
        // The unknown name is added to the failure message, and default options are returned.
        EXPECT_TRUE(GetArchiveWriterLayout(name, options)) << name;
        return options;
    }

    // Every byte of the uncompressed stream at [offset, offset + size), or fewer.
    static std::vector<uint8_t> ReadStream(ArchiveStorageReader& reader, uint64_t offset, uint64_t size, bool* ok = nullptr)
    {
        std::vector<uint8_t> bytes(size);
        uint64_t read = 0;
        const bool result = reader.Read(offset, size, bytes.data(), read);
        if (ok != nullptr)
            *ok = result;
        // Trimmed to the bytes actually read, so a short read shows in the vector's size.
        bytes.resize(read);
        return bytes;
    }
};

// Owns one reference to a reader.
class ArchiveReaderHolder
{
public:
    // Creates the reader and releases it on destruction; copying is deleted so Release runs
    // exactly once per Create.
    ArchiveReaderHolder() : m_Reader(ArchiveStorageReader::Create()) {}
    ~ArchiveReaderHolder() { m_Reader->Release(); }
    ArchiveReaderHolder(const ArchiveReaderHolder&) = delete;
    ArchiveReaderHolder& operator=(const ArchiveReaderHolder&) = delete;

    ArchiveStorageReader* operator->() { return m_Reader; }
    ArchiveStorageReader& operator*() { return *m_Reader; }

private:
    ArchiveStorageReader* m_Reader;
};
