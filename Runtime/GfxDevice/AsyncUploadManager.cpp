#include "Runtime/GfxDevice/AsyncUploadManager.h"

namespace
{
AsyncUploadManager* s_AsyncUploadManager = nullptr;
}

AsyncUploadManager* GetAsyncUploadManager()
{
    return s_AsyncUploadManager;
}

void SetAsyncUploadManager(AsyncUploadManager* manager)
{
    s_AsyncUploadManager = manager;
}
