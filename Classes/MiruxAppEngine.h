// The engine as the application controller drives it: one virtual call per
// function of the engine bridge (Runtime/Player/EngineBridge.h) that the
// controller uses. The program runs on MiruxBridgeAppEngine, which calls the
// bridge; tests give the controller a fake to watch the order of its calls
// without starting an engine.
//
// Threading: main thread only, as the bridge is.
//
//   MiruxBridgeAppEngine engine;
//   MiruxAppController controller(engine);
#pragma once

class MiruxAppEngine
{
public:
    virtual ~MiruxAppEngine() {}

    virtual void StartWithoutGraphics(const char* bundlePath) = 0;
    virtual void StartGraphics() = 0;
    virtual void LoadFirstScene() = 0;
    virtual void FrameBegin() = 0;
    virtual void RunFrame() = 0;
    // 1 pauses, 0 resumes.
    virtual void Pause(int pause) = 0;
    virtual bool IsPaused() = 0;
    virtual void PrepareInactive() = 0;
    virtual void PrepareActive() = 0;
    virtual void SetFocus(bool hasFocus) = 0;
    virtual void LowMemory() = 0;
    virtual void Shutdown() = 0;

    // The player settings' renderers as rendering-API numbers; {2} when none.
    virtual int GetRequestedRenderingAPIs(int capacity, int* apis) = 0;
    virtual int GetPreferredFrameRate() = 0;
    virtual int GetAppInBackgroundBehavior() = 0;
    virtual bool GetUseAnimatedAutorotation() = 0;
};

class MiruxBridgeAppEngine : public MiruxAppEngine
{
public:
    void StartWithoutGraphics(const char* bundlePath) override;
    void StartGraphics() override;
    void LoadFirstScene() override;
    void FrameBegin() override;
    void RunFrame() override;
    void Pause(int pause) override;
    bool IsPaused() override;
    void PrepareInactive() override;
    void PrepareActive() override;
    void SetFocus(bool hasFocus) override;
    void LowMemory() override;
    void Shutdown() override;
    int GetRequestedRenderingAPIs(int capacity, int* apis) override;
    int GetPreferredFrameRate() override;
    int GetAppInBackgroundBehavior() override;
    bool GetUseAnimatedAutorotation() override;
};
