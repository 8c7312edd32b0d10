// fuzz-gameservicefile: arbitrary bytes as the text of the local game
// service's bundle file. A file is either taken whole (a player with an alias
// and an identifier without spaces, no error text) or refused whole (no
// service, a reason given, nothing of it kept).
//
// Seeds: a full file with friends, users and achievements, and files each
// broken in one place, in "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/GameService/LocalGameService.h"
#include "fuzz/FuzzSupport.h"

namespace
{
void GameServiceFileFuzzWriteSeeds(const std::string& folder)
{
    const char* const seeds[] = {
        "mirux-game-service 1\nalias Ada\nplayer G:1\nunderage 0\nsign-in-screen 1\n"
        "friend G:2 Bo\nuser G:3 Cy\nachievement first 10 0 First | Done | Not yet\n",
        "mirux-game-service 1\r\n# comment\r\n\r\nalias Ada\r\nplayer G:1\r\n",
        "mirux-game-service 1\nalias Ada\nplayer G 1\n",
        "mirux-game-service 1\nalias \xc0\xaf\nplayer G:1\n",
        "mirux-game-service 2\nalias Ada\nplayer G:1\n",
        "mirux-game-service 1\nalias Ada\nplayer G:1\nfriend G:1 Ada\n",
        "mirux-game-service 1\nalias Ada\nplayer G:1\nachievement a 5 2 T | A | U\n",
    };
    int index = 0;
    for (const char* seed : seeds)
    {
        const std::string path = folder + "/service" + std::to_string(index++);
        if (FILE* out = fopen(path.c_str(), "wb"))
        {
            fputs(seed, out);
            fclose(out);
        }
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, GameServiceFileFuzzWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LocalGameService service;
    std::string error;
    const bool taken = service.LoadFromText(std::string(reinterpret_cast<const char*>(data), size), error);
    if (taken != service.IsAvailable() || taken != error.empty())
        abort();
    const std::string player = service.GetPlayerID();
    const std::string alias = service.GetAlias();
    if (taken && (player.empty() || player.find(' ') != std::string::npos || alias.empty()))
        abort();
    if (!taken && (!player.empty() || !alias.empty() || service.IsUnderage()))
        abort();
    return 0;
}
