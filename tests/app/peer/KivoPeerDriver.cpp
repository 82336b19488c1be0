// The scripted peer's driver: one turn logic behind a recording host, run by commands on standard
// input, so a script (tests/app/peerpackets.py) can feed it packets it built itself and compare
// every byte the turn logic sends. Commands, one a line:
//   players OWN ID...   the match's list (seat = position) and the own id; binds with "init"
//   init FIRST          Init of the turn logic with that first flag
//   clock MS            the engine clock, absolute milliseconds
//   in HEX              a packet relayed from another player (any bytes, also none: "in")
//   next INDEX | update SECONDS | move HEX | end RESULT LEAVING | stop | restart | left ID | resign
// Output: every host call and observer report as a line, and for every packet sent "out HEX".
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KivoMiniGameTurnLogic.h"
#include "TurnTestClock.h"
#include "TurnTestHost.h"

namespace {

bool FromHex(const std::string& hex, std::vector<unsigned char>& out)
{
    out.clear();
    if (hex.size() % 2)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end)
            return false;
        out.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

}  // namespace

int main()
{
    CTurnTestClock clock;
    std::unique_ptr<CRecordingTurnHost> host;
    std::unique_ptr<CKivoMiniGameTurnLogic> logic(new CKivoMiniGameTurnLogic());
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        if (!(in >> command))
            continue;
        std::vector<unsigned char> bytes;
        std::string hex;
        if (command == "players") {
            int own = 0;
            in >> own;
            std::vector<int> ids;
            for (int id; in >> id;)
                ids.push_back(id);
            logic.reset(new CKivoMiniGameTurnLogic());
            host.reset(new CRecordingTurnHost(ids, own));
            host->EchoTo(stdout);
            host->SetSink([](const void* data, int length) {
                std::printf("out %s\n", HexBytes(data, length).c_str());
            });
            continue;
        }
        if (!host) {
            std::printf("error no players\n");
            return 2;
        }
        if (command == "init") {
            int first = 0;
            in >> first;
            logic->Init(host.get(), host.get(), first);
        } else if (command == "clock") {
            long long ms = 0;
            in >> ms;
            clock.Set(ms);
        } else if (command == "in" || command == "move") {
            in >> hex;
            if (!FromHex(hex, bytes)) {
                std::printf("error bad hex\n");
                return 2;
            }
            const void* data = bytes.empty() ? static_cast<const void*>("") : bytes.data();
            if (command == "in")
                logic->OnPeerPacket(data, static_cast<int>(bytes.size()));
            else
                logic->SendMoveData(data, static_cast<int>(bytes.size()));
        } else if (command == "next") {
            int index = 0;
            in >> index;
            std::printf("result %d\n", logic->NextTurn(index));
        } else if (command == "update") {
            float seconds = 0;
            in >> seconds;
            logic->Update(seconds);
        } else if (command == "end") {
            int result = 0, leaving = 0;
            in >> result >> leaving;
            std::printf("result %d\n", logic->EndGame(result, leaving));
        } else if (command == "stop") {
            logic->StopTimer();
        } else if (command == "restart") {
            logic->RestartTimer();
        } else if (command == "left") {
            int id = 0;
            in >> id;
            logic->OnPlayerLeft(id);
        } else if (command == "resign") {
            logic->Resign();
        } else {
            std::printf("error unknown command %s\n", command.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
