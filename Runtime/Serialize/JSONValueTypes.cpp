/*
 * Converts engine vectors, quaternions, byte colours and matrices to and from JSON objects of
 * named components, and object references to m_FileID/m_PathID pairs. Each public overload
 * forwards to one shared template, instantiated once with JSONWrite and once with JSONRead, so
 * both directions visit the same member names in the same order. Matrix members go through an
 * index remap so the text lists them row by row. Object references check kJSONFileReferences on
 * the writer or reader to choose between the raw instance id and a file index and path id looked
 * up through the persistent manager.
 */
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
    // For k = 1 ("e01", row 0, column 1) this gives 1 * 4 + 0 = 4. For k = 4 ("e10") it gives 0 *
    // 4 + 1 = 1. Text order therefore steps through native storage in strides of 4.
    return (k % 4) * 4 + k / 4;
}

// Reading and writing name the same members in the same order; V is const when writing.
template<class TransferFunction, class V>
void TransferXY(TransferFunction& transfer, V& value)
{
    transfer.Transfer(value.x, "x");
    transfer.Transfer(value.y, "y");
}

template<class TransferFunction, class V>
void TransferXYZ(TransferFunction& transfer, V& value)
{
    TransferXY(transfer, value);
    transfer.Transfer(value.z, "z");
}

template<class TransferFunction, class V>
void TransferXYZW(TransferFunction& transfer, V& value)
{
    TransferXYZ(transfer, value);
    transfer.Transfer(value.w, "w");
}

template<class TransferFunction, class V>
void TransferRGBA(TransferFunction& transfer, V& value)
{
    transfer.Transfer(value.r, "r");
    transfer.Transfer(value.g, "g");
    transfer.Transfer(value.b, "b");
    transfer.Transfer(value.a, "a");
}

template<class TransferFunction, class M>
void TransferMatrix(TransferFunction& transfer, M& value)
{
    // k follows text order, e00 to e33, so the members are written and looked up in the order of
    // kMatrixNames. The remap picks which native slot each name fills.
    for (int k = 0; k < 16; ++k)
        transfer.Transfer(value.m_Data[MatrixElement(k)], kMatrixNames[k]);
}
}

void JSONWriteValue(JSONWrite& writer, const Vector2f& value) { TransferXY(writer, value); }
void JSONWriteValue(JSONWrite& writer, const Vector3f& value) { TransferXYZ(writer, value); }
void JSONWriteValue(JSONWrite& writer, const Vector4f& value) { TransferXYZW(writer, value); }
void JSONWriteValue(JSONWrite& writer, const Quaternionf& value) { TransferXYZW(writer, value); }
void JSONWriteValue(JSONWrite& writer, const ColorRGBA32& value) { TransferRGBA(writer, value); }
void JSONWriteValue(JSONWrite& writer, const Matrix4x4f& value) { TransferMatrix(writer, value); }

void JSONReadValue(JSONRead& reader, Vector2f& value) { TransferXY(reader, value); }
void JSONReadValue(JSONRead& reader, Vector3f& value) { TransferXYZ(reader, value); }
void JSONReadValue(JSONRead& reader, Vector4f& value) { TransferXYZW(reader, value); }
void JSONReadValue(JSONRead& reader, Quaternionf& value) { TransferXYZW(reader, value); }
void JSONReadValue(JSONRead& reader, ColorRGBA32& value) { TransferRGBA(reader, value); }
void JSONReadValue(JSONRead& reader, Matrix4x4f& value) { TransferMatrix(reader, value); }

void JSONWriteObjectReference(JSONWrite& writer, int32_t instanceID)
{
    // Without the option, the instance id itself goes into m_FileID and m_PathID is written as 0.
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
    // Without the option, m_PathID is read but ignored. For example, {"m_FileID":77,"m_PathID":5}
    // yields 77. If both members are missing, both stay 0 and the result is 0.
    if ((reader.GetFlags() & kJSONFileReferences) == 0)
        return fileID;
    FileReference reference;
    reference.fileIndex = fileID;
    reference.pathID = pathID;
    return FileReferenceToInstanceID(reference);
}
