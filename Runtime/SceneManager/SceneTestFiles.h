// Scene files for tests and benchmarks: objects made in memory (game
// objects with transforms in hierarchies, any other object) written as one
// serialized file with the references between them kept, and a
// build-settings object with a scene list. Main thread only.
//
//   SceneTestFile file;
//   file.AddHierarchy("Root", 3);
//   file.Write(dataFolder + "/level0");
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TestPersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

// Writes objects made in memory as one serialized file; references between
// them are written as (0, local identifier).
class SceneTestFile
{
public:
    SceneTestFile() = default;
    SceneTestFile(const SceneTestFile&) = delete;
    SceneTestFile& operator=(const SceneTestFile&) = delete;
    ~SceneTestFile()
    {
        for (int32_t instanceID : m_Roots)
        {
            if (Object* root = Object::IDToPointer(instanceID))
                DestroyObjectImmediate(root);
        }
        for (int32_t instanceID : m_Others)
        {
            if (Object* object = Object::IDToPointer(instanceID))
                DestroySingleObject(object);
        }
    }

    // A root game object with `children` child game objects, each with a
    // transform; a component of `rootComponent` is added to the root when given.
    void AddHierarchy(const char* name, int children, const Type* rootComponent = nullptr)
    {
        GameObject* root = MakeGameObject(name);
        m_Roots.push_back(root->GetInstanceID());
        if (rootComponent != nullptr)
            Track(*AddComponentUnchecked(*root, rootComponent));
        Transform* rootTransform = root->QueryComponent<Transform>();
        for (int i = 0; i < children; ++i)
        {
            GameObject* child = MakeGameObject("Child");
            child->QueryComponent<Transform>()->SetParent(rootTransform, 0);
        }
    }

    template<class T>
    T& AddObject()
    {
        T* object = NewObject<T>();
        object->Reset();
        m_Others.push_back(object->GetInstanceID());
        Track(*object);
        return *object;
    }

    // False when the file cannot be made or written.
    bool Write(const std::string& path)
    {
        // Installed while the objects are written, the previous manager back after.
        class Writer : public TestPersistentManager
        {
        public:
            FileReference InstanceIDToFileReference(int32_t instanceID) override
            {
                std::map<int32_t, FileReference>::const_iterator found = references.find(instanceID);
                return found != references.end() ? found->second : FileReference();
            }
            std::map<int32_t, FileReference> references;
        };

        SerializedFileMetadata metadata;
        metadata.engineVersion = kSerializedFileEngineVersion;
        metadata.hasTypeTrees = false;
        dynamic_array<uint8_t> data(kMemSerialization);
        {
            Writer writer;
            for (size_t i = 0; i < m_Objects.size(); ++i)
            {
                FileReference reference;
                reference.pathID = int64_t(i + 1);
                writer.references[m_Objects[i]] = reference;
            }
            for (size_t i = 0; i < m_Objects.size(); ++i)
            {
                Object& object = *Object::IDToPointer(m_Objects[i]);
                dynamic_array<uint8_t> bytes(kMemSerialization);
                WriteObjectToMemory(object, bytes, kReadWriteFromSerializedFile);
                SerializedFileObjectEntry entry;
                entry.localIdentifier = int64_t(i + 1);
                entry.byteStart = uint32_t(data.size());
                entry.byteSize = uint32_t(bytes.size());
                entry.typeID = TypeIndexOf(metadata, object.GetType()->GetPersistentTypeID());
                data.insert(data.end(), bytes.begin(), bytes.end());
                while (data.size() % 8 != 0)
                    data.push_back(0);
                metadata.objects.push_back(entry);
            }
        }
        dynamic_array<uint8_t> file(kMemSerialization);
        return WriteSerializedFile(metadata, 17, data.data(), data.size(), file) &&
            WriteBytesToFile(file.data(), file.size(), core::string(path.c_str()));
    }

private:
    GameObject* MakeGameObject(const char* name)
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        Track(*gameObject);
        Track(*AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
        gameObject->Activate();
        return gameObject;
    }

    void Track(Object& object) { m_Objects.push_back(object.GetInstanceID()); }

    static uint32_t TypeIndexOf(SerializedFileMetadata& metadata, int32_t classID)
    {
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

    std::vector<int32_t> m_Objects;
    std::vector<int32_t> m_Roots;
    std::vector<int32_t> m_Others;
};

// A build-settings object listing the scenes, read from a stream as the
// engine reads it (its scene list has no setter).
inline BuildSettings* MakeSceneTestBuildSettings(const std::vector<std::string>& scenes)
{
    BuildSettings* fresh = NewObject<BuildSettings>();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToMemory(*fresh, bytes, 0);
    DestroySingleObject(fresh);

    // The stream opens with the scene list (an empty one: its count); the
    // default version text is older than what a player reads.
    std::vector<uint8_t> stream;
    auto u32 = [&stream](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            stream.push_back(uint8_t(value >> (8 * i)));
    };
    u32(uint32_t(scenes.size()));
    for (const std::string& scene : scenes)
    {
        u32(uint32_t(scene.size()));
        stream.insert(stream.end(), scene.begin(), scene.end());
        while (stream.size() % 4 != 0)
            stream.push_back(0);
    }
    stream.insert(stream.end(), bytes.begin() + 4, bytes.end());
    const std::string oldVersion("1.6.0");
    for (size_t i = 0; i + oldVersion.size() <= stream.size(); ++i)
    {
        if (std::equal(oldVersion.begin(), oldVersion.end(), stream.begin() + i))
        {
            stream[i] = '6';
            break;
        }
    }
    dynamic_array<uint8_t> patched(kMemSerialization);
    patched.assign(stream.data(), stream.data() + stream.size());
    BuildSettings* settings = NewObject<BuildSettings>();
    ReadObjectFromMemory(*settings, patched, 0);
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    return settings;
}

