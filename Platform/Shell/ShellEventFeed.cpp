/*
 * Turns feed text into a list of timed events and then hands those events out against the engine
 * clock. Parse walks the text line by line and skips blank and comment lines. ParseFeedLine reads
 * each remaining line into one event, carrying the previous time and a map of touches currently
 * down, so the ordering and touch-pairing rules hold across lines. LoadFile reads a size-capped
 * file, parses it and installs the result with SetEvents. After Start, HasWaitingInput,
 * HandleWaitingInput and NextEventTime compare each event's offset plus the start time with
 * GetTimeSinceStartup, advancing one cursor through the list.
 */
#include "Platform/Shell/ShellEventFeed.h"

#include "Runtime/Utilities/Time.h"
#include "Runtime/Utilities/UnicodeConversion.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace
{
// LoadFile checks this cap before each append, and its error text states the same 16 MiB.
const size_t kShellFeedMaxFileBytes = 16u * 1024u * 1024u;
// This is an inclusive upper bound, and it also keeps a value parsed as long long within int range
// in ParseFeedTouchId.
const long long kShellFeedMaxTouchId = 1000000;

// Newline is not a blank because Parse splits lines on it first. A CRLF line's trailing carriage
// return is then dropped as a blank.
bool IsFeedBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits off the next blank-separated word of line from position.
std::string NextFeedWord(const std::string& line, size_t& position)
{
    while (position < line.size() && IsFeedBlank(line[position]))
        ++position;
    const size_t start = position;
    while (position < line.size() && !IsFeedBlank(line[position]))
        ++position;
    // Returns an empty word once the line is used up, which callers use to detect a missing or
    // extra argument. Position is left just past the word, so the next call continues from there.
    return line.substr(start, position - start);
}

// A word of the feed as an error message may quote it: the feed is outside
// input, so bytes other than printable ASCII are shown as \xNN escapes and
// a long word is cut, keeping escape sequences and floods out of the log.
std::string QuoteFeedWord(const std::string& word)
{
    // Only the first 64 bytes are shown, so a 100-byte word is quoted as 64 characters followed by
    // "...".
    const size_t kMostQuotedBytes = 64;
    static const char kHex[] = "0123456789ABCDEF";
    std::string quoted = "\"";
    for (size_t i = 0; i < word.size() && i < kMostQuotedBytes; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        // Backslash and double quote are escaped as well, so a quoted word can neither end the
        // quotation early nor pass for an escape; a quote byte becomes \x22.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"')
            quoted.push_back(static_cast<char>(c));
        else
        {
            quoted += "\\x";
            // Writes the high nibble and then the low nibble, giving two uppercase hex digits per
            // byte.
            quoted.push_back(kHex[c >> 4]);
            quoted.push_back(kHex[c & 0x0F]);
        }
    }
    if (word.size() > kMostQuotedBytes)
        quoted += "...";
    quoted.push_back('"');
    return quoted;
}

// Locale-free, whole-word, finite.
bool ParseFeedNumber(const std::string& word, double& value)
{
    if (word.empty())
        return false;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    // from_chars refuses a leading plus, so one is skipped here by hand. A minus stays in and is
    // parsed, and callers reject negative times themselves.
    if (*first == '+')
        ++first;
    // Only fixed and scientific forms are read. "0x10" stops at the x and "1,5" stops at the
    // comma, so both fail the whole-word test. An out-of-range text such as "1e999" reports an
    // error, and anything that parses to NaN or infinity fails isfinite.
    const std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::fixed | std::chars_format::scientific);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

bool ParseFeedTouchId(const std::string& word, int& value)
{
    long long parsed = 0;
    const char* last = word.data() + word.size();
    // Parsing into long long lets a very long digit string report out-of-range instead of
    // wrapping. "-1" parses but fails the range check, and "1.5" stops at the dot.
    const std::from_chars_result result = std::from_chars(word.data(), last, parsed);
    if (word.empty() || result.ec != std::errc() || result.ptr != last || parsed < 0 || parsed > kShellFeedMaxTouchId)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Well-formed UTF-8 without control characters (C0, DEL, C1).
bool IsFeedTextAcceptable(const std::string& text)
{
    // Each code point consumes at least one byte, so text.size() UTF-32 slots are enough for any
    // input.
    std::vector<uint32_t> codePoints(text.size());
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t* target = codePoints.data();
    // Any result other than kConversionComplete refuses the text.
    if (Utf8ToUtf32(&source, source + text.size(), &target) != kConversionComplete)
        return false;
    for (const uint32_t* codePoint = codePoints.data(); codePoint != target; ++codePoint)
    {
        // The range 0x7F..0x9F covers DEL and the C1 controls. Tab is below 0x20, so key text with
        // an inner tab is refused too.
        if (*codePoint < 0x20 || (*codePoint >= 0x7F && *codePoint <= 0x9F))
            return false;
    }
    return true;
}

struct FeedLifecycleName
{
    const char* name;
    ShellLifecycleEvent event;
};

// ParseFeedLine searches this by linear scan, and each name is the exact word a feed line uses.
const FeedLifecycleName kFeedLifecycleNames[] =
{
    { "resign-active", kShellWillResignActive },
    { "become-active", kShellDidBecomeActive },
    { "enter-background", kShellDidEnterBackground },
    { "enter-foreground", kShellWillEnterForeground },
    { "memory-warning", kShellDidReceiveMemoryWarning },
    { "terminate", kShellWillTerminate },
};

struct FeedTouchName
{
    const char* name;
    ShellTouchPhase phase;
};

const FeedTouchName kFeedTouchNames[] =
{
    { "touch-began", kShellTouchBegan },
    { "touch-moved", kShellTouchMoved },
    { "touch-ended", kShellTouchEnded },
    { "touch-cancelled", kShellTouchCancelled },
};

// Holds the last location the feed gave a touch that is still down; it becomes the previous
// location of that touch's next event.
struct FeedTouchState
{
    float x;
    float y;
};

// Parses one non-comment line; reason explains a refusal.
bool ParseFeedLine(const std::string& line, double previousTime, std::map<int, FeedTouchState>& touchesDown,
    ShellFeedEvent& event, std::string& reason)
{
    size_t position = 0;
    const std::string timeWord = NextFeedWord(line, position);
    double time = 0.0;
    if (!ParseFeedNumber(timeWord, time) || time < 0.0)
    {
        reason = "bad time " + QuoteFeedWord(timeWord) + " (a non-negative number of seconds)";
        return false;
    }
    // Equal times pass, so several events may share one moment. previousTime starts at 0 for the
    // first line.
    if (time < previousTime)
    {
        // timeWord is used unquoted here because it has already parsed as a number.
        reason = "time " + timeWord + " goes backwards";
        return false;
    }
    event.time = time;

    const std::string name = NextFeedWord(line, position);
    if (name.empty())
    {
        reason = "missing event after the time";
        return false;
    }

    if (name == "key")
    {
        // Key text is the rest of the line rather than one word, so it may hold blanks; only
        // leading and trailing blanks are trimmed, so "1 key hello world  " gives "hello world".
        while (position < line.size() && IsFeedBlank(line[position]))
            ++position;
        size_t end = line.size();
        while (end > position && IsFeedBlank(line[end - 1]))
            --end;
        const std::string text = line.substr(position, end - position);
        if (text.empty())
        {
            reason = "key needs text or return, backspace or escape";
            return false;
        }
        if (!IsFeedTextAcceptable(text))
        {
            reason = "key text is not UTF-8 or holds control characters";
            return false;
        }
        event.type = kShellFeedKey;
        event.key.text.clear();
        // Only a text that equals one of the three names exactly becomes that key. Any other text,
        // including a name followed by more words, is typed as text.
        if (text == "return")
            event.key.key = ShellKeyEvent::kReturn;
        else if (text == "backspace")
            event.key.key = ShellKeyEvent::kBackspace;
        else if (text == "escape")
            event.key.key = ShellKeyEvent::kEscape;
        else
        {
            event.key.key = ShellKeyEvent::kText;
            event.key.text = text;
        }
        return true;
    }

    if (name == "screenshot")
    {
        while (position < line.size() && IsFeedBlank(line[position]))
            ++position;
        size_t end = line.size();
        while (end > position && IsFeedBlank(line[end - 1]))
            --end;
        // As with key, the file name is the rest of the line and may contain spaces.
        const std::string path = line.substr(position, end - position);
        if (path.empty())
        {
            reason = "screenshot needs a file name";
            return false;
        }
        if (!IsFeedTextAcceptable(path))
        {
            reason = "screenshot file name is not UTF-8 or holds control characters";
            return false;
        }
        event.type = kShellFeedScreenshot;
        event.path = path;
        return true;
    }

    // Lifecycle names are tried before touch names. A name matching neither table falls through to
    // the unknown-event error at the end.
    for (const FeedLifecycleName& entry : kFeedLifecycleNames)
    {
        if (name != entry.name)
            continue;
        if (!NextFeedWord(line, position).empty())
        {
            reason = name + " takes no arguments";
            return false;
        }
        event.type = kShellFeedLifecycle;
        event.lifecycle = entry.event;
        return true;
    }

    for (const FeedTouchName& entry : kFeedTouchNames)
    {
        if (name != entry.name)
            continue;
        const std::string idWord = NextFeedWord(line, position);
        const std::string xWord = NextFeedWord(line, position);
        const std::string yWord = NextFeedWord(line, position);
        // Checking yWord alone is enough: words come out in order, so an empty y means fewer than
        // three arguments were given.
        if (yWord.empty())
        {
            reason = name + " needs <id> <x> <y>";
            return false;
        }
        if (!NextFeedWord(line, position).empty())
        {
            reason = name + " takes only <id> <x> <y>";
            return false;
        }
        int identifier = 0;
        if (!ParseFeedTouchId(idWord, identifier))
        {
            reason = "bad touch id " + QuoteFeedWord(idWord) + " (an integer from 0 to 1000000)";
            return false;
        }
        double x = 0.0;
        double y = 0.0;
        // Magnitudes above 1e9 are refused, which keeps the later float conversion finite. "1e300"
        // parses as a finite double but fails here.
        if (!ParseFeedNumber(xWord, x) || !ParseFeedNumber(yWord, y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
        {
            reason = "bad touch location " + QuoteFeedWord(xWord + " " + yWord);
            return false;
        }
        std::map<int, FeedTouchState>::iterator down = touchesDown.find(identifier);
        // Pairing rule: began needs the id to be up, and every other phase needs it to be down.
        if (entry.phase == kShellTouchBegan && down != touchesDown.end())
        {
            reason = "touch " + idWord + " began while already down";
            return false;
        }
        if (entry.phase != kShellTouchBegan && down == touchesDown.end())
        {
            reason = "touch " + idWord + " is not down";
            return false;
        }
        event.type = kShellFeedTouch;
        event.touch.identifier = identifier;
        event.touch.phase = entry.phase;
        // Every feed touch counts as a single tap.
        event.touch.tapCount = 1;
        event.touch.x = static_cast<float>(x);
        event.touch.y = static_cast<float>(y);
        // When the touch is already down, the previous location is the stored one. Otherwise it is
        // the new location, so a began event has previous equal to current.
        event.touch.previousX = down != touchesDown.end() ? down->second.x : event.touch.x;
        event.touch.previousY = down != touchesDown.end() ? down->second.y : event.touch.y;
        // Began and moved store the new location. Ended and cancelled remove the id so it may
        // begin again, and `down` is valid on that branch because the checks above refused those
        // phases when the id was missing.
        if (entry.phase == kShellTouchBegan || entry.phase == kShellTouchMoved)
            touchesDown[identifier] = FeedTouchState{ event.touch.x, event.touch.y };
        else
            touchesDown.erase(down);
        return true;
    }

    reason = "unknown event " + QuoteFeedWord(name);
    return false;
}
}

bool ShellEventFeed::Parse(const std::string& text, const std::string& fileName,
    std::vector<ShellFeedEvent>& events, std::string& error)
{
    // events is filled only by the swap at the end, so a failed parse leaves it empty.
    events.clear();
    std::vector<ShellFeedEvent> parsed;
    std::map<int, FeedTouchState> touchesDown;
    double previousTime = 0.0;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size())
    {
        // A final line without a newline is still read. Setting start past the end then stops the
        // loop.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The count is taken before the comment check, so reported numbers match the file's lines
        // even when blanks and comments are present.
        ++lineNumber;

        size_t first = 0;
        while (first < line.size() && IsFeedBlank(line[first]))
            ++first;
        if (first == line.size() || line[first] == '#')
            continue;

        ShellFeedEvent event;
        std::string reason;
        if (!ParseFeedLine(line, previousTime, touchesDown, event, reason))
        {
            // Parsing stops at the first bad line, and nothing parsed so far is kept.
            error = fileName + ":" + std::to_string(lineNumber) + ": " + reason;
            return false;
        }
        event.line = lineNumber;
        previousTime = event.time;
        parsed.push_back(std::move(event));
    }
    events.swap(parsed);
    return true;
}

bool ShellEventFeed::LoadFile(const std::string& path, std::string& error)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        error = path + ": the event feed cannot be opened";
        return false;
    }
    std::string text;
    // The file is read in 64 KiB chunks, and the running total is checked against the cap before
    // each append, so no more than the cap is ever held. A file of 16 MiB plus one byte fails on
    // its last chunk.
    char buffer[65536];
    size_t count = 0;
    bool tooLarge = false;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        if (text.size() + count > kShellFeedMaxFileBytes)
        {
            tooLarge = true;
            break;
        }
        text.append(buffer, count);
    }
    // ferror is sampled before fclose because the stream cannot be used afterwards. A too-large
    // file is reported ahead of a read failure.
    const bool readFailed = ferror(file) != 0;
    fclose(file);
    if (tooLarge)
    {
        error = path + ": the event feed is larger than 16 MiB";
        return false;
    }
    if (readFailed)
    {
        error = path + ": the event feed cannot be read";
        return false;
    }
    std::vector<ShellFeedEvent> events;
    if (!Parse(text, path, events, error))
        return false;
    // The feed's events change only after the whole file has parsed, so a failed load keeps the
    // previous events and cursor.
    SetEvents(std::move(events));
    return true;
}

void ShellEventFeed::SetEvents(std::vector<ShellFeedEvent> events)
{
    m_Events = std::move(events);
    // Resets the cursor so the new list plays from its first event. The started state and start
    // time are left as they are.
    m_Next = 0;
}

void ShellEventFeed::Start(double startTime)
{
    m_StartTime = startTime;
    m_Started = true;
}

bool ShellEventFeed::HasWaitingInput()
{
    // Event times are offsets from m_StartTime: with a start of 100, an event at 0.25 is due once
    // the clock reaches 100.25.
    return m_Started && m_Next < m_Events.size() && m_StartTime + m_Events[m_Next].time <= GetTimeSinceStartup();
}

void ShellEventFeed::HandleWaitingInput()
{
    // Each event is taken before it is delivered: a handler that drains the
    // input again (from inside a frame) must not see it twice.
    while (HasWaitingInput())
    {
        // The event is copied rather than referenced, so a callback that replaces the list through
        // SetEvents or LoadFile does not leave it pointing into freed storage.
        const ShellFeedEvent event = m_Events[m_Next++];
        if (m_Deliver)
            m_Deliver(event);
    }
}

double ShellEventFeed::NextEventTime()
{
    // Before Start, or after the last event, there is nothing to wait for, and this is reported as
    // kNoEventTime.
    if (!m_Started || m_Next >= m_Events.size())
        return kNoEventTime;
    return m_StartTime + m_Events[m_Next].time;
}
