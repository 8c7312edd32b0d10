/*
 * Checks a leaderboard identifier and a whole leaderboard query before the query is asked. Each
 * check returns an empty string when all is well, or else the text of the first problem found.
 * CheckQuery checks the identifier first, then the range, the two scopes, and the player list.
 */
#include "Platform/GameService/LocalLeaderboard.h"

#include "Platform/GameService/LocalGameService.h"

std::string CheckLeaderboardIdentifier(const std::string& identifier)
{
    if (identifier.empty())
        return "the leaderboard identifier is empty";
    if (!LocalGameService::IsValidUTF8(identifier))
        return "the leaderboard identifier is not UTF-8";
    return std::string();
}

std::string LocalLeaderboard::CheckQuery() const
{
    // The checks run in order, so a query that is wrong in more than one way reports only the
    // first problem.
    const std::string identifierError = CheckLeaderboardIdentifier(identifier);
    if (!identifierError.empty())
        return identifierError;
    // A rangeLocation of 0 gives "the range must start at 1 or later, not 0".
    if (rangeLocation < 1)
        return "the range must start at 1 or later, not " + std::to_string(rangeLocation);
    // A rangeLength of 101 gives "the range length must be 1 to 100, not 101".
    if (rangeLength < 1 || rangeLength > kMaxRangeLength)
        return "the range length must be 1 to " + std::to_string(int(kMaxRangeLength)) + ", not " + std::to_string(rangeLength);
    if (playerScope != kPlayerScopeGlobal && playerScope != kPlayerScopeFriendsOnly)
        return "the player scope must be 0 or 1, not " + std::to_string(playerScope);
    if (timeScope < kTimeScopeToday || timeScope > kTimeScopeAllTime)
        return "the time scope must be 0, 1 or 2, not " + std::to_string(timeScope);
    // The player identifiers are checked even when hasPlayerIDs is not set.
    for (const std::string& player : playerIDs)
        if (player.empty() || !LocalGameService::IsValidUTF8(player))
            return "a player identifier is empty or not UTF-8";
    return std::string();
}
