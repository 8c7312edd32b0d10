/*
 * Drives the on-screen keyboard for engine text input through one shell-wide KeyboardDelegate.
 * ShowKeyboardWithParams maps the engine's type, autocorrection and alert numbers.
 * SetKeyboardParams then loads them into the multi-line text view or into the single-line field
 * with its toolbar. ShowKeyboard makes that input the first responder. Shell keyboard
 * notifications place the edit view above the keyboard and record the covered area. Done, cancel
 * and lost focus set the status that the engine polls. File-level flags carry the hide-input
 * request and a pending show between calls.
 */
#include "Classes/UI/Keyboard.h"

#include <algorithm>
#include <limits>

#include "Classes/UI/KeyboardFilter.h"
#include "Classes/UI/KeyboardHost.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellView.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Shell-wide keyboard state (main thread only).
KeyboardDelegate* s_KeyboardInstance = nullptr;
// Counts constructed delegates apart from s_KeyboardInstance, so any second construction asserts,
// however it was made.
int s_KeyboardLiveInstances = 0;
// A requested hide-input state and a changed flag. They are applied on the next UpdateInputHidden,
// reached from PositionInput or from SetKeyboardInputHidden while active.
bool s_KeyboardHideInputRequest = false;
bool s_KeyboardHideInputChanged = false;
// Set by SetKeyboardShowPending and consumed once by ShowPendingKeyboard.
bool s_KeyboardShowPending = false;

// Requests of these three types get no automatic capitals.
const int64_t kKeyboardTypeURL = 3;
const int64_t kKeyboardTypeEmailAddress = 7;
const int64_t kKeyboardTypeWebSearch = 10;

double KeyboardRenderingViewBottom()
{
    KeyboardHost* host = GetKeyboardHost();
    ShellView* view = host != nullptr ? host->GetRenderingView() : nullptr;
    // Falls back to the main screen's height when there is no host or rendering view. A keyboard
    // whose top is at or below this value is treated as hidden.
    return view != nullptr ? view->GetHeight() : ShellScreen::Main().GetHeight();
}

ShellInputRect KeyboardRectUnion(const ShellInputRect& a, const ShellInputRect& b)
{
    // The bounding box of both rectangles: (0,300,320,180) and (0,260,320,40) give
    // (0,260,320,220).
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    ShellInputRect result;
    result.x = left;
    result.y = top;
    result.width = right - left;
    result.height = bottom - top;
    return result;
}

// The engine's tables; values outside them take the default.
int64_t KeyboardTypeFromEngine(int engineType)
{
    // Engine 8 becomes 0, and 0 to 10 otherwise pass through. For example, -1 or 11 warn and give
    // 0.
    if (engineType == 8)
        return 0;
    if (engineType >= 0 && engineType <= 10)
        return engineType;
    WarningString(("Keyboard type " + std::to_string(engineType) + " is not one of 0 to 10; the default keyboard is used").c_str());
    return 0;
}

int64_t KeyboardAutocorrectionFromEngine(int autocorrection)
{
    // Engine 0 gives 1 and engine 1 gives 0. Any other value warns and also gives 0.
    if (autocorrection == 0)
        return 1;
    if (autocorrection != 1)
        WarningString(("Keyboard autocorrection " + std::to_string(autocorrection) + " is not 0 or 1; the default is used").c_str());
    return 0;
}

int64_t KeyboardAppearanceFromEngine(int alert)
{
    // Engine 1 gives 1 and engine 0 gives 0. Any other value warns and gives 0.
    if (alert == 1)
        return 1;
    if (alert != 0)
        WarningString(("Keyboard alert " + std::to_string(alert) + " is not 0 or 1; the default appearance is used").c_str());
    return 0;
}
}

void KeyboardDelegate::Initialize()
{
    // Initialize works only before any instance exists. Afterwards it asserts and keeps the
    // existing delegate.
    if (s_KeyboardInstance != nullptr)
    {
        AssertString("[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    s_KeyboardInstance = new KeyboardDelegate();
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    // Created lazily on first use. Only DestroyInstanceForTests deletes it.
    if (s_KeyboardInstance == nullptr)
        s_KeyboardInstance = new KeyboardDelegate();
    return *s_KeyboardInstance;
}

bool KeyboardDelegate::Exists()
{
    return s_KeyboardInstance != nullptr;
}

void KeyboardDelegate::StartReorientation()
{
    // Rotation is only marked while active, and while it lasts SystemHideKeyboard ignores hides.
    if (s_KeyboardInstance != nullptr && s_KeyboardInstance->m_Active)
        s_KeyboardInstance->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (s_KeyboardInstance != nullptr)
        s_KeyboardInstance->m_Rotating = false;
}

void KeyboardDelegate::DestroyInstanceForTests()
{
    // The file flags are reset too, so the next test starts clean. The destructor lowers the
    // live-instance count.
    delete s_KeyboardInstance;
    s_KeyboardInstance = nullptr;
    s_KeyboardHideInputRequest = false;
    s_KeyboardHideInputChanged = false;
    s_KeyboardShowPending = false;
}

KeyboardDelegate::KeyboardDelegate()
    : m_TextView(ShellTextInput::kMultiLine)
    , m_TextField(ShellTextInput::kSingleLine)
{
    // The assertion reports a duplicate, but construction still goes on.
    if (s_KeyboardLiveInstances > 0)
        AssertString("You can have only one instance of KeyboardDelegate");
    ++s_KeyboardLiveInstances;

    ShellInputRect viewFrame;
    // These frames are only starting values: PositionInput replaces them once the keyboard reports
    // its frame.
    viewFrame.x = 0; viewFrame.y = 480; viewFrame.width = 480; viewFrame.height = 30;
    m_TextView.SetFrame(viewFrame);
    m_TextView.SetFontSize(18.0f);
    m_TextView.SetHidden(true);
    m_TextView.SetDelegate(this);

    ShellInputRect fieldFrame;
    fieldFrame.x = 0; fieldFrame.y = 0; fieldFrame.width = 120; fieldFrame.height = 30;
    m_TextField.SetFrame(fieldFrame);
    m_TextField.SetRoundedBorder(true);
    m_TextField.SetFontSize(20.0f);
    m_TextField.SetClearButtonWhileEditing(true);
    m_TextField.SetDelegate(this);

    // The view toolbar gets only done and cancel. The field toolbar carries the text field as its
    // first item.
    CreateToolbarWithView(m_ViewToolbar, nullptr);
    CreateToolbarWithView(m_FieldToolbar, &m_TextField);

    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    // The lambdas capture this, which stays valid because the destructor removes the observer
    // first.
    center.AddObserver(this, kShellKeyboardDidShow, [this](const std::string&, void* object)
        { KeyboardDidShow(static_cast<const ShellKeyboardFrames*>(object)); });
    center.AddObserver(this, kShellKeyboardWillHide, [this](const std::string&, void*) { KeyboardWillHide(); });
    center.AddObserver(this, kShellKeyboardDidChangeFrame, [this](const std::string&, void* object)
        { KeyboardDidChangeFrame(static_cast<const ShellKeyboardFrames*>(object)); });
    center.AddObserver(this, kShellTextFieldDidEndEditing, [this](const std::string&, void* object)
        {
            // Only for the request in use: a field that loses the focus to
            // a newer multi-line request must not end that request.
            if (object == &m_TextField && !m_Multiline)
                TextInputDone();
        });
}

KeyboardDelegate::~KeyboardDelegate()
{
    ShellNotificationCenter::Default().RemoveObserver(this);
    m_TextField.ResignFirstResponder();
    m_TextView.ResignFirstResponder();
    if (KeyboardHost* host = GetKeyboardHost())
    {
        // Any mode but 0 and 1 takes the bars out of the engine's sets.
        host->SetViewTouchMode(&m_ViewToolbar, -1);
        host->SetViewTouchMode(&m_FieldToolbar, -1);
    }
    --s_KeyboardLiveInstances;
}

void KeyboardDelegate::CreateToolbarWithView(KeyboardToolbar& toolbar, const ShellTextInput* view)
{
    toolbar.frame.x = 0;
    toolbar.frame.y = 160;
    toolbar.frame.width = 320;
    toolbar.frame.height = 40;
    toolbar.hidden = false;
    toolbar.view = view;
    toolbar.items.clear();
    if (view != nullptr)
        toolbar.items.push_back(kKeyboardToolbarItemView);
    toolbar.items.push_back(kKeyboardToolbarItemDone);
    toolbar.items.push_back(kKeyboardToolbarItemCancel);
    if (KeyboardHost* host = GetKeyboardHost())
        host->SetViewTouchMode(&toolbar, 0);
}

void KeyboardDelegate::SetTextInputTraits(ShellTextInput& input, const KeyboardRequest& request, int64_t capitalization)
{
    input.SetKeyboardType(request.keyboardType);
    input.SetAutocorrectionType(request.autocorrectionType);
    input.SetSecureTextEntry(request.secure);
    input.SetKeyboardAppearance(request.keyboardAppearance);
    input.SetAutocapitalizationType(capitalization);
}

void KeyboardDelegate::SetKeyboardParams(const KeyboardRequest& request)
{
    // A new request while active hides the old input first, before its text and traits change.
    if (m_Active)
        Hide();

    // Null becomes empty. The text is kept so GetText can return it after a cancel.
    m_InitialText = request.text != nullptr ? request.text : "";
    m_KeyboardType = request.keyboardType;
    m_Multiline = request.multiline;

    // URL, e-mail address and web search types get no capitals; every other type gets sentence
    // capitals.
    const bool noCapitals = m_KeyboardType == kKeyboardTypeURL || m_KeyboardType == kKeyboardTypeEmailAddress || m_KeyboardType == kKeyboardTypeWebSearch;
    const int64_t capitalization = noCapitals ? kShellAutocapitalizationNone : kShellAutocapitalizationSentences;

    ShellTextInput& input = GetInputView();
    input.SetText(m_InitialText);
    SetTextInputTraits(input, request, capitalization);
    if (!m_Multiline)
        m_TextField.SetPlaceholder(request.placeholder != nullptr ? request.placeholder : "");
    // Puts the caret at the end: location equals the length, selection length 0.
    input.SetSelectedRange(input.GetLength(), 0);

    m_InputChosen = true;
    // Applies the current hide request to the new keyboard type, leaving the changed flag for
    // UpdateInputHidden.
    ShouldHideInput(s_KeyboardHideInputRequest);
    m_Status = kKeyboardStatusVisible;
    m_Active = true;
}

void KeyboardDelegate::Show()
{
    ShowUI();
}

void KeyboardDelegate::Hide()
{
    HideUI();
}

void KeyboardDelegate::ShowUI()
{
    // Nothing is shown before SetKeyboardParams has chosen an input.
    if (!m_InputChosen)
        return;
    // The edit view stays hidden until the keyboard reports its frame. UpdateInputHidden then
    // decides whether to reveal it.
    SetEditViewHidden(true);
    m_EditViewInRenderingView = true;
    GetInputView().BecomeFirstResponder();
}

void KeyboardDelegate::HideUI()
{
    GetInputView().ResignFirstResponder();
    m_EditViewInRenderingView = false;
    SetEditViewHidden(true);
}

bool KeyboardDelegate::IsEditViewHidden() const
{
    return m_Multiline ? m_TextView.IsHidden() : m_FieldToolbar.hidden;
}

ShellInputRect KeyboardDelegate::GetEditViewFrame() const
{
    return m_Multiline ? m_TextView.GetFrame() : m_FieldToolbar.frame;
}

void KeyboardDelegate::SetEditViewHidden(bool hidden)
{
    if (m_Multiline)
        m_TextView.SetHidden(hidden);
    else
        m_FieldToolbar.hidden = hidden;
}

bool KeyboardDelegate::IsEditViewFirstResponder() const
{
    // The field's edit view is its bar, which never takes the focus.
    return m_Multiline && m_TextView.IsFirstResponder();
}

void KeyboardDelegate::SystemHideKeyboard()
{
    // A hide during reorientation is ignored, so rotating does not end input.
    if (m_Rotating)
        return;
    // The delegate stays active only while the multi-line view keeps the focus. A single-line
    // request ends here.
    m_Active = IsEditViewFirstResponder();
    SetEditViewHidden(true);
    // Emptying the area makes QueryArea report nothing while the keyboard is gone.
    m_Area = ShellInputRect();
}

void KeyboardDelegate::KeyboardDidShow(const ShellKeyboardFrames* frames)
{
    // Frames that arrive before any request are ignored.
    if (frames == nullptr || !m_InputChosen)
        return;
    // The rendering view fills the screen: its coordinates are the screen's.
    const ShellInputRect keyboard = frames->endFrame;
    PositionInput(keyboard, keyboard.x, keyboard.y);
    m_Active = true;
}

void KeyboardDelegate::KeyboardWillHide()
{
    SystemHideKeyboard();
}

void KeyboardDelegate::KeyboardDidChangeFrame(const ShellKeyboardFrames* frames)
{
    m_Active = true;
    if (frames == nullptr)
        return;
    const ShellInputRect keyboard = frames->endFrame;
    // The keyboard's top at or below the rendering view's bottom means it moved off screen. With a
    // view 568 high, y 568 counts as hidden.
    if (keyboard.y >= KeyboardRenderingViewBottom())
        SystemHideKeyboard();
    else
        PositionInput(keyboard, keyboard.x, keyboard.y);
}

void KeyboardDelegate::PositionInput(const ShellInputRect& keyboard, double x, double y)
{
    if (m_Multiline)
    {
        KeyboardHost* host = GetKeyboardHost();
        const float dpi = host != nullptr ? host->GetScreenDpi() : 0.0f;
        // The view is 75 high above 300 dpi and 100 otherwise, including with no host (dpi 0). It
        // sits right above the keyboard: keyboard y 300 gives frame y 225 or 200.
        const double height = dpi > 300.0f ? 75.0 : 100.0;
        ShellInputRect frame;
        frame.x = 0;
        frame.y = y - height;
        frame.width = keyboard.width;
        frame.height = height;
        m_TextView.SetFrame(frame);
    }
    else
    {
        m_FieldToolbar.frame.x = 0;
        // The bar is 40 high directly above the keyboard. The field is the keyboard's width minus
        // 154, so 320 gives 166.
        m_FieldToolbar.frame.y = y - 40;
        m_FieldToolbar.frame.width = keyboard.width;
        m_FieldToolbar.frame.height = 40;
        ShellInputRect field = m_TextField.GetFrame();
        field.width = keyboard.width - 154;
        m_TextField.SetFrame(field);
    }
    m_Area.x = x;
    m_Area.y = y;
    m_Area.width = keyboard.width;
    m_Area.height = keyboard.height;
    UpdateInputHidden();
}

void KeyboardDelegate::UpdateInputHidden()
{
    // A pending hide request is applied here once, then cleared.
    if (s_KeyboardHideInputChanged)
    {
        ShouldHideInput(s_KeyboardHideInputRequest);
        s_KeyboardHideInputChanged = false;
    }
    // While the input is hidden, the field's return key becomes Done.
    m_TextField.SetReturnKeyType(m_InputHidden ? kShellReturnKeyDone : kShellReturnKeyDefault);
    SetEditViewHidden(m_InputHidden);
    GetInputView().SetHidden(m_InputHidden);
}

void KeyboardDelegate::ShouldHideInput(bool hide)
{
    if (!hide)
    {
        m_InputHidden = false;
        return;
    }
    // Pads (4, 5, 6, 8) and unknown types keep their input shown.
    switch (m_KeyboardType)
    {
        case 0: case 1: case 2: case 3: case 7: case 9: case 10:
            m_InputHidden = true;
            break;
        default:
            m_InputHidden = false;
            break;
    }
}

void KeyboardDelegate::TextInputDone()
{
    // Done only replaces Visible, so an earlier cancel or lost focus stands.
    if (m_Status == kKeyboardStatusVisible)
        m_Status = kKeyboardStatusDone;
    Hide();
}

void KeyboardDelegate::TextInputCancel()
{
    // Cancel overrides any status.
    m_Status = kKeyboardStatusCanceled;
    Hide();
}

void KeyboardDelegate::TextInputLostFocus()
{
    if (m_Status == kKeyboardStatusVisible)
        m_Status = kKeyboardStatusLostFocus;
    Hide();
}

std::string KeyboardDelegate::GetText() const
{
    // After a cancel the request's original text is returned, not what was typed.
    if (m_Status == kKeyboardStatusCanceled)
        return m_InitialText;
    return m_Multiline ? m_TextView.GetText() : m_TextField.GetText();
}

void KeyboardDelegate::SetText(const std::string& text)
{
    GetInputView().SetText(text);
}

ShellTextRange KeyboardDelegate::QuerySelection() const
{
    return m_Multiline ? m_TextView.GetSelectedRange() : m_TextField.GetSelectedRange();
}

void KeyboardDelegate::SetSelection(int64_t start, int64_t length)
{
    // Negative values clamp to 0: (-5, 3) becomes (0, 3).
    GetInputView().SetSelectedRange(static_cast<size_t>(std::max<int64_t>(start, 0)), static_cast<size_t>(std::max<int64_t>(length, 0)));
}

ShellInputRect KeyboardDelegate::QueryArea() const
{
    // With no request or a hidden edit view, only the keyboard's area counts. Otherwise the edit
    // view's frame is included.
    if (!m_InputChosen || IsEditViewHidden())
        return m_Area;
    return KeyboardRectUnion(m_Area, GetEditViewFrame());
}

bool KeyboardDelegate::ShouldChangeText(ShellTextInput&, const ShellTextRange&, const std::string& replacement)
{
    // Rejects any replacement that KeyboardTextHasPictograph flags, checked on its UTF-16 form.
    return !KeyboardTextHasPictograph(ShellUtf8ToUtf16(replacement));
}

bool KeyboardDelegate::ShouldReturn(ShellTextInput&)
{
    // The return key finishes the request the same way done does.
    TextInputDone();
    return true;
}

bool KeyboardDelegate::ShouldBeginEditing(ShellTextInput& input)
{
    // The view toolbar is attached as the accessory every time editing begins.
    input.SetInputAccessory(&m_ViewToolbar);
    return true;
}

void ShowKeyboardWithParams(int keyboardType, int autocorrection, bool multiline, bool secure, int alert, const char* text, const char* placeholder)
{
    KeyboardRequest request;
    request.text = text;
    request.placeholder = placeholder;
    request.keyboardType = KeyboardTypeFromEngine(keyboardType);
    request.autocorrectionType = KeyboardAutocorrectionFromEngine(autocorrection);
    request.keyboardAppearance = KeyboardAppearanceFromEngine(alert);
    request.multiline = multiline;
    request.secure = secure;
    // The first request creates the delegate if it does not exist yet.
    KeyboardDelegate::Instance().SetKeyboardParams(request);
}

void ShowKeyboard()
{
    // ShowKeyboard, and the queries below that test s_KeyboardInstance, do nothing without a
    // delegate. SetKeyboardText and GetKeyboardText create one.
    if (s_KeyboardInstance != nullptr)
        s_KeyboardInstance->Show();
}

void KeyboardTextInputLostFocus()
{
    if (s_KeyboardInstance != nullptr)
        s_KeyboardInstance->TextInputLostFocus();
}

void SetKeyboardText(const char* text)
{
    KeyboardDelegate::Instance().SetText(text != nullptr ? text : "");
}

std::string GetKeyboardText()
{
    return KeyboardDelegate::Instance().GetText();
}

bool IsKeyboardActive()
{
    return s_KeyboardInstance != nullptr && s_KeyboardInstance->IsActive();
}

bool IsKeyboardDone()
{
    return s_KeyboardInstance != nullptr && s_KeyboardInstance->GetStatus() != kKeyboardStatusVisible;
}

bool WasKeyboardCanceled()
{
    return s_KeyboardInstance != nullptr && s_KeyboardInstance->GetStatus() == kKeyboardStatusCanceled;
}

void SetKeyboardInputHidden(bool hidden)
{
    s_KeyboardHideInputRequest = hidden;
    s_KeyboardHideInputChanged = true;
    // Applied at once only while active. Otherwise it waits for PositionInput or the next
    // SetKeyboardParams.
    if (s_KeyboardInstance != nullptr && s_KeyboardInstance->IsActive())
        s_KeyboardInstance->UpdateInputHidden();
}

bool KeyboardExists()
{
    return KeyboardDelegate::Exists();
}

void GetKeyboardSelection(int32_t* start, int32_t* length)
{
    ShellTextRange range;
    if (s_KeyboardInstance != nullptr)
        range = s_KeyboardInstance->QuerySelection();
    // Values beyond int32 clamp to its maximum: npos gives 2147483647.
    const size_t most = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    if (start != nullptr)
        *start = static_cast<int32_t>(std::min(range.location, most));
    if (length != nullptr)
        *length = static_cast<int32_t>(std::min(range.length, most));
}

void SetKeyboardShowPending()
{
    s_KeyboardShowPending = true;
}

void ShowPendingKeyboard()
{
    if (!s_KeyboardShowPending)
        return;
    // The flag is cleared before showing, so each pending request shows the keyboard once.
    s_KeyboardShowPending = false;
    ShowKeyboard();
}
