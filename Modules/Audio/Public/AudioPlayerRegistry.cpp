/*
 * Keeps registered players in a function-local static vector, made on first use. Register appends
 * even a duplicate, and Unregister removes every copy of the pointer.
 */
#include "Modules/Audio/Public/AudioPlayerRegistry.h"

#include <algorithm>

std::vector<AudioPlayer*>& AudioPlayerRegistry::GetPlayers()
{
    static std::vector<AudioPlayer*> s_Players;
    return s_Players;
}

void AudioPlayerRegistry::Register(AudioPlayer* player)
{
    GetPlayers().push_back(player);
}

void AudioPlayerRegistry::Unregister(AudioPlayer* player)
{
    std::vector<AudioPlayer*>& players = GetPlayers();
    players.erase(std::remove(players.begin(), players.end(), player), players.end());
}
