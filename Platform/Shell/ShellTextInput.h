// The shell layer's text input: what a single-line text field or a
// multi-line text view does for the on-screen keyboard. It keeps the text
// (UTF-16 units, as ranges and selections count them), the selection, the
// input traits, a frame and a hidden flag, and the first-responder state.
//
// While an input is first responder it is ShellApplication's key-event
// handler: typed text, backspace and return edit it through its delegate,
// which may refuse a change. Becoming first responder brings up a simulated
// keyboard at the bottom of the main screen and resigning dismisses it; both
// are told through the keyboard notifications below, posted on
// ShellNotificationCenter::Default() with a ShellKeyboardFrames as object.
// A single-line field also posts kShellTextFieldDidEndEditing (object: the
// field) when it resigns.
//
// Threading: main thread only. Limits: no drawing; one first responder at
// a time; invalid UTF-8 becomes U+FFFD.
//
//   ShellTextInput field(ShellTextInput::kSingleLine);
//   field.SetDelegate(&delegate);
//   field.SetText("hello");
//   field.BecomeFirstResponder();   // keyboard up, key events now edit it
//   field.ResignFirstResponder();   // keyboard down, handler restored
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct ShellKeyEvent;
class ShellTextInput;

struct ShellInputRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The keyboard's frame before and after the change, in the main screen's
// points (the rendering view fills the screen).
struct ShellKeyboardFrames
{
    ShellInputRect beginFrame;
    ShellInputRect endFrame;
};

extern const char* const kShellKeyboardDidShow;
extern const char* const kShellKeyboardWillHide;
extern const char* const kShellKeyboardDidChangeFrame;
extern const char* const kShellTextFieldDidEndEditing;

// Where the simulated keyboard sits on the main screen when it is up: full
// width at the bottom, 216 points high (162 on a landscape screen).
ShellInputRect GetSimulatedKeyboardFrame();

// A range of UTF-16 units.
struct ShellTextRange
{
    size_t location = 0;
    size_t length = 0;
};

class ShellTextInputDelegate
{
public:
    virtual ~ShellTextInputDelegate() {}

    // Asked before the units in range are replaced with text (UTF-8).
    virtual bool ShouldChangeText(ShellTextInput& input, const ShellTextRange& range, const std::string& replacement)
    {
        (void)input; (void)range; (void)replacement;
        return true;
    }
    virtual void TextDidChange(ShellTextInput& input) { (void)input; }
    // Return pressed in a single-line field; true lets the field go on.
    virtual bool ShouldReturn(ShellTextInput& input) { (void)input; return true; }
    // A multi-line view is about to take the focus; false keeps it out.
    virtual bool ShouldBeginEditing(ShellTextInput& input) { (void)input; return true; }
};

// Values as the platform numbers them.
enum ShellAutocapitalizationType
{
    kShellAutocapitalizationNone = 0,
    kShellAutocapitalizationWords = 1,
    kShellAutocapitalizationSentences = 2,
    kShellAutocapitalizationAllCharacters = 3,
};

enum ShellReturnKeyType
{
    kShellReturnKeyDefault = 0,
    kShellReturnKeyDone = 9,
};

class ShellTextInput
{
public:
    enum Kind
    {
        kSingleLine,
        kMultiLine,
    };

    explicit ShellTextInput(Kind kind);
    // Resigns first, so a dying input never stays the key-event handler.
    ~ShellTextInput();

    ShellTextInput(const ShellTextInput&) = delete;
    ShellTextInput& operator=(const ShellTextInput&) = delete;

    Kind GetKind() const { return m_Kind; }

    void SetDelegate(ShellTextInputDelegate* delegate) { m_Delegate = delegate; }
    ShellTextInputDelegate* GetDelegate() const { return m_Delegate; }

    // UTF-8. Setting the text puts the caret at its end and asks no delegate.
    std::string GetText() const;
    void SetText(const std::string& text);
    size_t GetLength() const { return m_Text.size(); }

    // Clamped into the text: a start past the end moves to the end, a length
    // past the end stops there; a start or end inside a surrogate pair moves
    // to the pair's edge (ReplaceText clamps its range alike).
    ShellTextRange GetSelectedRange() const { return m_Selection; }
    void SetSelectedRange(size_t location, size_t length);

    // Replaces the units in range (clamped) with text when the delegate
    // agrees; the caret ends after the new text. True when applied.
    bool ReplaceText(const ShellTextRange& range, const std::string& replacement);

    // Key input: text replaces the selection, backspace deletes the
    // selection or the code point before the caret, return ends a field
    // line (ShouldReturn) and adds a line break in a view. Escape is not
    // the input's to handle.
    void HandleKeyEvent(const ShellKeyEvent& event);

    // Input traits.
    long long GetKeyboardType() const { return m_KeyboardType; }
    void SetKeyboardType(long long type) { m_KeyboardType = type; }
    long long GetAutocorrectionType() const { return m_AutocorrectionType; }
    void SetAutocorrectionType(long long type) { m_AutocorrectionType = type; }
    long long GetAutocapitalizationType() const { return m_AutocapitalizationType; }
    void SetAutocapitalizationType(long long type) { m_AutocapitalizationType = type; }
    long long GetKeyboardAppearance() const { return m_KeyboardAppearance; }
    void SetKeyboardAppearance(long long appearance) { m_KeyboardAppearance = appearance; }
    bool IsSecureTextEntry() const { return m_SecureTextEntry; }
    void SetSecureTextEntry(bool secure) { m_SecureTextEntry = secure; }
    long long GetReturnKeyType() const { return m_ReturnKeyType; }
    void SetReturnKeyType(long long type) { m_ReturnKeyType = type; }

    // Appearance the keyboard's owner sets up.
    const std::string& GetPlaceholder() const { return m_Placeholder; }
    void SetPlaceholder(const std::string& placeholder) { m_Placeholder = placeholder; }
    float GetFontSize() const { return m_FontSize; }
    void SetFontSize(float size) { m_FontSize = size; }
    bool HasRoundedBorder() const { return m_RoundedBorder; }
    void SetRoundedBorder(bool rounded) { m_RoundedBorder = rounded; }
    bool HasClearButtonWhileEditing() const { return m_ClearButtonWhileEditing; }
    void SetClearButtonWhileEditing(bool shown) { m_ClearButtonWhileEditing = shown; }
    // The bar shown above the keyboard while this input has the focus.
    const void* GetInputAccessory() const { return m_InputAccessory; }
    void SetInputAccessory(const void* accessory) { m_InputAccessory = accessory; }

    const ShellInputRect& GetFrame() const { return m_Frame; }
    void SetFrame(const ShellInputRect& frame) { m_Frame = frame; }
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden) { m_Hidden = hidden; }

    // Another first responder resigns first (the keyboard stays up; the
    // show notices come again for the new input). A multi-line view asks
    // ShouldBeginEditing. True when this input now has the focus.
    bool BecomeFirstResponder();
    // Gives back the key-event handler that was there before, then tells
    // the keyboard is going away. Nothing happens when not first responder.
    void ResignFirstResponder();
    bool IsFirstResponder() const;

private:
    void ReplaceUnits(size_t location, size_t length, const std::u16string& units);

    Kind m_Kind;
    ShellTextInputDelegate* m_Delegate = nullptr;
    std::u16string m_Text;
    ShellTextRange m_Selection;

    long long m_KeyboardType = 0;
    long long m_AutocorrectionType = 0;
    long long m_AutocapitalizationType = kShellAutocapitalizationSentences;
    long long m_KeyboardAppearance = 0;
    bool m_SecureTextEntry = false;
    long long m_ReturnKeyType = kShellReturnKeyDefault;

    std::string m_Placeholder;
    float m_FontSize = 17.0f;
    bool m_RoundedBorder = false;
    bool m_ClearButtonWhileEditing = false;
    const void* m_InputAccessory = nullptr;

    ShellInputRect m_Frame;
    bool m_Hidden = false;
};

// UTF-8 to UTF-16 and back; malformed or overlong bytes, surrogates encoded
// in UTF-8 and lone surrogates become U+FFFD.
std::u16string ShellUtf8ToUtf16(const std::string& text);
std::string ShellUtf16ToUtf8(const std::u16string& text);
