// The launch splash: between launch and the first engine frame the window
// shows the application's launch picture, either the view of its launch
// storyboard or a launch image chosen by device, screen size, scale,
// orientation and system version, inside a controller that follows or fixes
// the orientation the way the system's own launch screen does.
//
// Images are names here: the image view holds the name of the chosen bundle
// resource or catalog image; nothing is decoded or drawn yet.
//
// Threading: main thread only. At most one splash and one splash controller
// exist at a time; HideLaunchSplash destroys both.
//
//   SplashPlatform platform;                      // device and bundle answers
//   ShowLaunchSplash(&window, host, platform);
//   ShowActivityIndicator(SplashScreen::Instance(), ReadActivityIndicatorStyle(ShellBundle::Main()));
//   ...                                           // the engine starts
//   HideActivityIndicator();
//   HideLaunchSplash();
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Classes/UI/MiruxViewControllerBase.h"
#include "Platform/Shell/AffineTransform.h"
#include "Platform/Shell/ShellView.h"

class ShellWindow;
class MiruxViewControllerHost;

enum SplashInterfaceIdiom
{
    kSplashIdiomPhone = 0,
    kSplashIdiomPad = 1,
    kSplashIdiomTV = 2,
};

// What the splash asks of the device, the bundle and the engine; the
// application fills it at launch. An empty function answers "not found" (or
// does nothing, for updateScreenFromView).
struct SplashPlatform
{
    // A device that cannot tell its idiom counts as a phone.
    bool answersInterfaceIdiom = true;
    int interfaceIdiom = kSplashIdiomPhone;
    bool osAtLeast7_0 = true;
    bool osAtLeast8_0 = true;
    // The main bundle holds a resource of this name and type ("nib", "png").
    std::function<bool(const std::string& name, const std::string& type)> hasResource;
    // The asset catalog holds an image of this name.
    std::function<bool(const std::string& name)> hasCatalogImage;
    // The first top-level view of the compiled storyboard of this name.
    std::function<std::unique_ptr<ShellView>(const std::string& name)> loadNib;
    // Hands the engine's screen the view's size in pixels and its orientation.
    std::function<void(int width, int height, int orientation)> updateScreenFromView;
};

// The process-wide splash state, read from the bundle when the splash is
// created.
struct SplashScreenState
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
    bool splashRotates = false;
    bool usesLaunchStoryboard = false;
    int splashFixedOrientation = 1;
};
const SplashScreenState& GetSplashScreenState();

// The launch image's view; the image is its name, empty when none was found.
class SplashImageView : public ShellView
{
public:
    explicit SplashImageView(const std::string& imageName) : ShellView(0.0f, 0.0f), m_ImageName(imageName) {}

    const std::string& GetImageName() const { return m_ImageName; }
    void SetImageName(const std::string& imageName) { m_ImageName = imageName; }

private:
    std::string m_ImageName;
};

class SplashScreen : public ShellView
{
public:
    SplashScreen(float width, float height) : ShellView(width, height) {}

    // The current splash, null when none.
    static SplashScreen* Instance();

    // Tells the engine the splash's size and orientation, then chooses the
    // picture for it.
    void UpdateOrientation(int orientation);
    // The storyboard view, else the image view, takes the splash's bounds.
    void LayoutSubviews() override;
    void FreeSubviews();

    const AffineTransform& GetTransform() const { return m_Transform; }
    void SetTransform(const AffineTransform& transform) { m_Transform = transform; }
    SplashImageView* GetImageView() const { return m_ImageView.get(); }
    ShellView* GetXibView() const { return m_XibView.get(); }

private:
    std::unique_ptr<SplashImageView> m_ImageView;
    std::unique_ptr<ShellView> m_XibView;
    AffineTransform m_Transform = AffineTransform::Identity();
};

class SplashScreenController : public MiruxViewControllerBase
{
public:
    explicit SplashScreenController(MiruxViewControllerHost& host) : MiruxViewControllerBase(host) {}

    // The current controller, null when none.
    static SplashScreenController* Instance();

    // Makes the splash, shows it in window as this controller's view and
    // turns it to the interface orientation.
    void Create(ShellWindow* window);

    bool ShouldAutorotate() override { return true; }
    // The orientations of the bundle's list (after a fixed splash dropped
    // the ones it cannot show).
    uint32_t SupportedInterfaceOrientations() override;

    // The splash's own rotation handling; each then runs the plain
    // controller's, not the engine controllers' rotation work.
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
    void ViewWillTransitionToSize(float width, float height, ShellTransitionCoordinator* coordinator) override;
};

// Creates the splash controller and its splash in window (a splash already
// shown is hidden first). The bundle's "UISupportedInterfaceOrientations" is
// read as names separated by commas or blanks. A null window logs an error
// and shows nothing.
void ShowLaunchSplash(ShellWindow* window, MiruxViewControllerHost& host, const SplashPlatform& platform);
// Takes the splash out of its window (clearing the window's root when it is
// the splash controller), hides an indicator shown over the splash, and
// destroys the splash and its controller.
void HideLaunchSplash();

// Turns view to orientation relative to the controller's interface, keeping
// its on-screen extent.
void ApplyOrientationTransform(ShellViewController& controller, SplashScreen& view, int orientation);

// "-Portrait", "-Landscape" or empty, from the splash state.
std::string LaunchOrientationSuffix(int orientation);
// The asset-catalog name of the launch image for a screen of width x height
// points.
std::string LaunchImageCatalogName(int idiom, float width, float height);
// The bundle file name (without type) of the launch image.
std::string LaunchImageFileName(int idiom, bool osAtLeast7_0, float width, float height, float scale, const std::string& orientationSuffix);
