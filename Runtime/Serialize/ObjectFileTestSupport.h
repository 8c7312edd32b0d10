// For tests: objects made in memory, written as one serialized file
// (version 17, no type trees) with each object at its local identifier.
// The file owns its objects and destroys them.
//
//   ObjectTestFile file;
//   file.Add<Mesh>(1).m_VertexCount = 3;
//   file.Write(path);
#pragma once

#include <map>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

class ObjectTestFile
{
public:
    ObjectTestFile() = default;
    // Copying is deleted because two copies would each destroy the same objects.
    ObjectTestFile(const ObjectTestFile&) = delete;
    ObjectTestFile& operator=(const ObjectTestFile&) = delete;
    ~ObjectTestFile()
    {
        for (auto& item : m_Objects)
            DestroySingleObject(item.second);
    }

    template<class T>
    T& Add(int64_t localIdentifier)
    {
        T* object = NewObject<T>();
        m_Objects[localIdentifier] = object;
        return *object;
    }

    void Write(const core::string& path)
    {
        SerializedFileMetadata metadata;
        metadata.engineVersion = kSerializedFileEngineVersion;
        metadata.hasTypeTrees = false;
        dynamic_array<uint8_t> data(kMemSerialization);
        // Each object's bytes are appended to one data block, which is then padded to a multiple
        // of 8. So a 10-byte object at 0 is followed by the next object at 16, and byteStart
        // records that offset.
        for (auto& item : m_Objects)
        {
            dynamic_array<uint8_t> bytes(kMemSerialization);
            WriteObjectToMemory(*item.second, bytes, kReadWriteFromSerializedFile);
            SerializedFileObjectEntry entry;
            entry.localIdentifier = item.first;
            entry.byteStart = uint32_t(data.size());
            entry.byteSize = uint32_t(bytes.size());
            // Each class appears once in the type list, in first-seen order, and the entry refers
            // to it by its index there.
            entry.typeID = TypeIndexOf(metadata, item.second->GetType()->GetPersistentTypeID());
            data.insert(data.end(), bytes.begin(), bytes.end());
            while (data.size() % 8 != 0)
                data.push_back(0);
            metadata.objects.push_back(entry);
        }
        dynamic_array<uint8_t> file(kMemSerialization);
        // ASSERT_TRUE returns from Write on failure, so a failed build skips the file write.
        ASSERT_TRUE(WriteSerializedFile(metadata, 17, data.data(), data.size(), file));
        ASSERT_TRUE(WriteBytesToFile(file.data(), file.size(), path));
    }

private:
    static uint32_t TypeIndexOf(SerializedFileMetadata& metadata, int32_t classID)
    {
        // An unseen class ID is appended and its new index returned: the first class gets 0, the
        // next new one 1.
        for (size_t i = 0; i < metadata.types.size(); ++i)
        {
            if (metadata.types[i].classID == classID)
                return uint32_t(i);
        }
        SerializedFileTypeEntry entry;
        entry.classID = classID;
        metadata.types.push_back(entry);
        return uint32_t(metadata.types.size() - 1);
    }

    // Ordered by local identifier, so Write lays the objects out in ascending identifier order.
    std::map<int64_t, Object*> m_Objects;
};
