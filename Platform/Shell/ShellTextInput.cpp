/*
 * Implements the text input declared in the header: UTF-8 and UTF-16 conversion, range clamping
 * onto whole code points, delegate-gated editing and focus handling. Key events and callers both
 * edit through ReplaceText, which clamps the range, asks the delegate, swaps the units through
 * ReplaceUnits and then reports the change. Focus lives in two file-level statics shared by every
 * input: the current first responder and the key handler installed before any input took focus.
 * BecomeFirstResponder and ResignFirstResponder swap the application's key handler and post
 * keyboard notices whose frames are computed from the main screen at that moment.
 */
#include "Platform/Shell/ShellTextInput.h"

#include <algorithm>
#include <utility>

#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellScreen.h"

const char* const kShellKeyboardDidShow = "ShellKeyboardDidShowNotification";
const char* const kShellKeyboardWillHide = "ShellKeyboardWillHideNotification";
const char* const kShellKeyboardDidChangeFrame = "ShellKeyboardDidChangeFrameNotification";
const char* const kShellTextFieldDidEndEditing = "ShellTextFieldTextDidEndEditingNotification";

namespace
{
// The one input with the focus, and the key-event handler it replaced.
ShellTextInput* s_TextInputFirstResponder = nullptr;
// Saved only when focus arrives from no input at all, so moving focus between inputs keeps the
// application's own handler here, never another input's.
std::function<void(const ShellKeyEvent&)> s_TextInputPreviousKeyHandler;

const char16_t kTextInputReplacementChar = 0xFFFD;

// Above U+FFFF the value becomes a pair: U+1F300 minus 0x10000 is 0xF300, giving high 0xD800 +
// 0x3C = 0xD83C and low 0xDC00 + 0x300 = 0xDF00. The only caller passes values already checked to
// be at most U+10FFFF and not surrogates.
void TextInputAppendCodePoint(std::u16string& out, uint32_t codePoint)
{
    if (codePoint >= 0x10000)
    {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
    else
    {
        out.push_back(static_cast<char16_t>(codePoint));
    }
}

// The up frame moved down so its top sits on the screen's bottom edge; it serves as the hidden
// begin or end frame in the notices.
ShellInputRect TextInputOffScreenKeyboardFrame()
{
    ShellInputRect frame = GetSimulatedKeyboardFrame();
    frame.y = ShellScreen::Main().GetHeight();
    return frame;
}

bool TextInputIsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool TextInputIsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// True only when position lies between a high and a low surrogate; positions 0 and text.size() are
// never inside a pair.
bool TextInputSplitsPair(const std::u16string& text, size_t position)
{
    return position > 0 && position < text.size() && TextInputIsLowSurrogate(text[position]) && TextInputIsHighSurrogate(text[position - 1]);
}

// Into the text and onto whole code points: a range from a script that cuts
// a surrogate pair would otherwise leave half of it behind in an edit. A
// start inside a pair moves before it, an end inside one after it; a caret
// stays a caret.
ShellTextRange TextInputClampRange(const std::u16string& text, size_t location, size_t length)
{
    ShellTextRange range;
    range.location = std::min(location, text.size());
    // location is at most text.size() here, so the subtraction cannot wrap, and min keeps a huge
    // length such as size_t(-1) from overflowing the sum. Example: "hello" with location 3 and
    // length 100 gives end 3 + 2 = 5.
    size_t end = range.location + std::min(length, text.size() - range.location);
    if (TextInputSplitsPair(text, range.location))
        --range.location;
    // Decided on the requested length, so a caret moved back out of a pair stays a caret instead
    // of growing to cover the pair's first half.
    if (length == 0)
        end = range.location;
    else if (TextInputSplitsPair(text, end))
        ++end;
    range.length = end - range.location;
    return range;
}
}

// Each byte yields at most one unit, except a four-byte sequence, which yields two, so the byte
// count is enough to reserve. A lead outside the accepted ranges is replaced on its own: 0xC0 and
// 0xC1 can only begin overlong forms, and 0xF5 and above only values past U+10FFFF.
std::u16string ShellUtf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size)
    {
        const unsigned char lead = bytes[i];
        size_t extra = 0;
        uint32_t codePoint = 0;
        uint32_t minimum = 0;
        if (lead < 0x80)
        {
            out.push_back(lead);
            ++i;
            continue;
        }
        else if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; codePoint = lead & 0x1F; minimum = 0x80; }
        else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; codePoint = lead & 0x0F; minimum = 0x800; }
        else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; codePoint = lead & 0x07; minimum = 0x10000; }
        else
        {
            out.push_back(kTextInputReplacementChar);
            ++i;
            continue;
        }

        size_t consumed = 1;
        bool valid = true;
        // On success the loop ends with consumed at extra + 1, the whole sequence. On a bad or
        // missing continuation byte it stops with consumed pointing at that byte, so the byte is
        // not skipped and is read again as a possible lead. For E2 9D followed by 'a', consumed is
        // 2 and the 'a' survives.
        for (; consumed <= extra; ++consumed)
        {
            if (i + consumed >= size || (bytes[i + consumed] & 0xC0) != 0x80)
            {
                valid = false;
                break;
            }
            codePoint = (codePoint << 6) | (bytes[i + consumed] & 0x3F);
        }
        // minimum rejects overlong forms (E0 80 80 decodes to 0, below 0x800). The other tests
        // reject values past U+10FFFF, such as F4 90 80 80, and surrogate values encoded in UTF-8,
        // such as ED A0 80.
        if (!valid || codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        {
            // One replacement for the lead and the continuation bytes read.
            out.push_back(kTextInputReplacementChar);
            i += consumed;
            continue;
        }
        TextInputAppendCodePoint(out, codePoint);
        i += consumed;
    }
    return out;
}

// Joins a high surrogate with the low one right after it. Any other surrogate becomes U+FFFD,
// which is then written in its three-byte form. The reserve is only a lower bound, and the string
// grows as needed.
std::string ShellUtf16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t codePoint = text[i];
        if (TextInputIsHighSurrogate(text[i]) && i + 1 < text.size() && TextInputIsLowSurrogate(text[i + 1]))
        {
            // Example: D83C DF00 gives 0x10000 + (0x3C << 10) + 0x300 = 0x1F300, and ++i skips the
            // low unit just used.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        {
            codePoint = kTextInputReplacementChar;
        }

        if (codePoint < 0x80)
        {
            out.push_back(static_cast<char>(codePoint));
        }
        else if (codePoint < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
        else if (codePoint < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
    return out;
}

// Recomputed from the main screen on every call, so SetBounds shows at the next notice. A 320 x
// 480 screen gives height 216 and y 264; 480 x 320 gives 162 and y 158; a square screen counts as
// portrait.
ShellInputRect GetSimulatedKeyboardFrame()
{
    const ShellScreen& screen = ShellScreen::Main();
    ShellInputRect frame;
    frame.width = screen.GetWidth();
    frame.height = screen.GetWidth() > screen.GetHeight() ? 162.0 : 216.0;
    frame.x = 0.0;
    frame.y = screen.GetHeight() - frame.height;
    return frame;
}

ShellTextInput::ShellTextInput(Kind kind)
    : m_Kind(kind)
{
}

ShellTextInput::~ShellTextInput()
{
    ResignFirstResponder();
}

std::string ShellTextInput::GetText() const
{
    return ShellUtf16ToUtf8(m_Text);
}

// No delegate call and no TextDidChange. The caret is counted in UTF-16 units, so "ab" plus one
// supplementary code point puts it at 4.
void ShellTextInput::SetText(const std::string& text)
{
    m_Text = ShellUtf8ToUtf16(text);
    m_Selection.location = m_Text.size();
    m_Selection.length = 0;
}

void ShellTextInput::SetSelectedRange(size_t location, size_t length)
{
    m_Selection = TextInputClampRange(m_Text, location, length);
}

void ShellTextInput::ReplaceUnits(size_t location, size_t length, const std::u16string& units)
{
    // The only caller passes a clamped range, so the location is never past the end; the selection
    // then collapses to a caret after the inserted units.
    m_Text.replace(location, length, units);
    m_Selection.location = location + units.size();
    m_Selection.length = 0;
}

bool ShellTextInput::ReplaceText(const ShellTextRange& range, const std::string& replacement)
{
    const ShellTextRange clamped = TextInputClampRange(m_Text, range.location, range.length);
    // The delegate sees the clamped range, not the one passed in. On refusal neither the text nor
    // the selection changes, and TextDidChange is not called.
    if (m_Delegate != nullptr && !m_Delegate->ShouldChangeText(*this, clamped, replacement))
        return false;
    ReplaceUnits(clamped.location, clamped.length, ShellUtf8ToUtf16(replacement));
    if (m_Delegate != nullptr)
        m_Delegate->TextDidChange(*this);
    return true;
}

void ShellTextInput::HandleKeyEvent(const ShellKeyEvent& event)
{
    switch (event.key)
    {
        case ShellKeyEvent::kText:
            // Empty text is dropped without asking the delegate.
            if (!event.text.empty())
                ReplaceText(m_Selection, event.text);
            break;
        case ShellKeyEvent::kBackspace:
        {
            ShellTextRange range = m_Selection;
            // A non-empty selection is deleted as it is; only a caret needs a range built here.
            if (range.length == 0)
            {
                // A caret at the start deletes nothing and asks no delegate.
                if (range.location == 0)
                    break;
                // A whole code point: never leave half a surrogate pair.
                const bool pair = range.location >= 2 && TextInputIsLowSurrogate(m_Text[range.location - 1]) && TextInputIsHighSurrogate(m_Text[range.location - 2]);
                // Example: caret 4 in a, b, high, low gives the range 2+2.
                range.length = pair ? 2 : 1;
                range.location -= range.length;
            }
            ReplaceText(range, std::string());
            break;
        }
        case ShellKeyEvent::kReturn:
            // A multi-line view inserts the break through ReplaceText, so its delegate may refuse
            // it; a single-line field leaves its text alone.
            if (m_Kind == kMultiLine)
                ReplaceText(m_Selection, "\n");
            else if (m_Delegate != nullptr)
                m_Delegate->ShouldReturn(*this);
            break;
        case ShellKeyEvent::kEscape:
            break;
    }
}

bool ShellTextInput::IsFirstResponder() const
{
    return s_TextInputFirstResponder == this;
}

bool ShellTextInput::BecomeFirstResponder()
{
    // Already focused: no delegate call and no repeated notices.
    if (IsFirstResponder())
        return true;
    // A refusal leaves the focus, the handler and the notices untouched.
    if (m_Kind == kMultiLine && m_Delegate != nullptr && !m_Delegate->ShouldBeginEditing(*this))
        return false;

    const bool keyboardWasUp = s_TextInputFirstResponder != nullptr;
    if (keyboardWasUp)
    {
        // The focus moves between inputs: the keyboard stays up, and the
        // handler given back later is the one from before the first of them.
        ShellTextInput* previous = s_TextInputFirstResponder;
        // Cleared before the notice goes out, so observers already see the previous field without
        // focus.
        s_TextInputFirstResponder = nullptr;
        if (previous->m_Kind == kSingleLine)
            ShellNotificationCenter::Default().Post(kShellTextFieldDidEndEditing, previous);
    }
    else
    {
        s_TextInputPreviousKeyHandler = ShellApplication::Shared().GetKeyEventHandler();
    }

    s_TextInputFirstResponder = this;
    ShellTextInput* self = this;
    // Captures a raw pointer; the destructor's resign swaps this handler out before the input is
    // gone.
    ShellApplication::Shared().SetKeyEventHandler([self](const ShellKeyEvent& event) { self->HandleKeyEvent(event); });

    // Told on every change of focus, as observers place their input
    // again for the new responder.
    ShellKeyboardFrames frames;
    // A move between inputs starts from the up frame; a fresh show starts from below the screen.
    frames.beginFrame = keyboardWasUp ? GetSimulatedKeyboardFrame() : TextInputOffScreenKeyboardFrame();
    frames.endFrame = GetSimulatedKeyboardFrame();
    ShellNotificationCenter::Default().Post(kShellKeyboardDidChangeFrame, &frames);
    ShellNotificationCenter::Default().Post(kShellKeyboardDidShow, &frames);
    // Reports the focus as it stands after the observers have run, which may differ from the
    // assignment above.
    return IsFirstResponder();
}

void ShellTextInput::ResignFirstResponder()
{
    if (!IsFirstResponder())
        return;
    s_TextInputFirstResponder = nullptr;
    std::function<void(const ShellKeyEvent&)> previous = std::move(s_TextInputPreviousKeyHandler);
    // A moved-from std::function is valid but unspecified, so the reset makes sure the saved slot
    // is empty.
    s_TextInputPreviousKeyHandler = nullptr;
    ShellApplication::Shared().SetKeyEventHandler(std::move(previous));

    // The focus is gone before anyone hears of it, as observers ask.
    ShellKeyboardFrames frames;
    frames.beginFrame = GetSimulatedKeyboardFrame();
    frames.endFrame = TextInputOffScreenKeyboardFrame();
    // WillHide comes before DidChangeFrame here, the reverse of the show order, and the end frame
    // lies below the screen.
    ShellNotificationCenter::Default().Post(kShellKeyboardWillHide, &frames);
    ShellNotificationCenter::Default().Post(kShellKeyboardDidChangeFrame, &frames);
    if (m_Kind == kSingleLine)
        ShellNotificationCenter::Default().Post(kShellTextFieldDidEndEditing, this);
}
