// What the recording test plug-in (RecordingPlugin.cc) has heard; the tests
// read it through the library's MiruxTestPluginGetRecord.
#pragma once

#include <pthread.h>

struct RecordingPluginRecord
{
    int loads;
    int unloads;
    bool hadGraphicsInterface;
    bool hadMetalInterface;
    int firstEventRange;
    int secondEventRange;
    // Events heard through the graphics interface's callback list.
    int callbackEvents[16];
    int callbackEventCount;
    // Events heard through MiruxPluginDeviceEvent.
    int deviceEvents[16];
    int deviceRenderers[16];
    void* deviceHandles[16];
    pthread_t deviceThreads[16];
    int deviceEventCount;
    int rendererAtLastEvent;
};

typedef RecordingPluginRecord* (*RecordingPluginGetRecordFunction)();
