#include "Runtime/Serialize/JSONValueTypes.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
const char* const kMatrixNames[16] = {
    "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33",
};

// Member k of the text (row k / 4, column k % 4) is native element column * 4 + row.
int MatrixElement(int k)
{
    return (k % 4) * 4 + k / 4;
}
}

void JSONWriteValue(JSONWrite& writer, const Vector2f& value)
{
    writer.Transfer(value.x, "x");
    writer.Transfer(value.y, "y");
}

void JSONWriteValue(JSONWrite& writer, const Vector3f& value)
{
    writer.Transfer(value.x, "x");
    writer.Transfer(value.y, "y");
    writer.Transfer(value.z, "z");
}

void JSONWriteValue(JSONWrite& writer, const Vector4f& value)
{
    writer.Transfer(value.x, "x");
    writer.Transfer(value.y, "y");
    writer.Transfer(value.z, "z");
    writer.Transfer(value.w, "w");
}

void JSONWriteValue(JSONWrite& writer, const Quaternionf& value)
{
    writer.Transfer(value.x, "x");
    writer.Transfer(value.y, "y");
    writer.Transfer(value.z, "z");
    writer.Transfer(value.w, "w");
}

void JSONWriteValue(JSONWrite& writer, const ColorRGBA32& value)
{
    writer.Transfer(value.r, "r");
    writer.Transfer(value.g, "g");
    writer.Transfer(value.b, "b");
    writer.Transfer(value.a, "a");
}

void JSONWriteValue(JSONWrite& writer, const Matrix4x4f& value)
{
    for (int k = 0; k < 16; ++k)
        writer.Transfer(value.m_Data[MatrixElement(k)], kMatrixNames[k]);
}

void JSONReadValue(JSONRead& reader, Vector2f& value)
{
    reader.Transfer(value.x, "x");
    reader.Transfer(value.y, "y");
}

void JSONReadValue(JSONRead& reader, Vector3f& value)
{
    reader.Transfer(value.x, "x");
    reader.Transfer(value.y, "y");
    reader.Transfer(value.z, "z");
}

void JSONReadValue(JSONRead& reader, Vector4f& value)
{
    reader.Transfer(value.x, "x");
    reader.Transfer(value.y, "y");
    reader.Transfer(value.z, "z");
    reader.Transfer(value.w, "w");
}

void JSONReadValue(JSONRead& reader, Quaternionf& value)
{
    reader.Transfer(value.x, "x");
    reader.Transfer(value.y, "y");
    reader.Transfer(value.z, "z");
    reader.Transfer(value.w, "w");
}

void JSONReadValue(JSONRead& reader, ColorRGBA32& value)
{
    reader.Transfer(value.r, "r");
    reader.Transfer(value.g, "g");
    reader.Transfer(value.b, "b");
    reader.Transfer(value.a, "a");
}

void JSONReadValue(JSONRead& reader, Matrix4x4f& value)
{
    for (int k = 0; k < 16; ++k)
        reader.Transfer(value.m_Data[MatrixElement(k)], kMatrixNames[k]);
}

void JSONWriteObjectReference(JSONWrite& writer, int32_t instanceID)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if ((writer.GetFlags() & kJSONFileReferences) != 0)
    {
        const FileReference reference = InstanceIDToFileReference(instanceID);
        fileID = reference.fileIndex;
        pathID = reference.pathID;
    }
    writer.Transfer(fileID, "m_FileID", 0x1);
    writer.Transfer(pathID, "m_PathID", 0x1);
}

int32_t JSONReadObjectReference(JSONRead& reader)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    reader.Transfer(fileID, "m_FileID", 0x1);
    reader.Transfer(pathID, "m_PathID", 0x1);
    if ((reader.GetFlags() & kJSONFileReferences) == 0)
        return fileID;
    FileReference reference;
    reference.fileIndex = fileID;
    reference.pathID = pathID;
    return FileReferenceToInstanceID(reference);
}
